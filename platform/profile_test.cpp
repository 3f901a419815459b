/*
 * These tests check the settings reads and writes against real files in a temporary folder, mostly
 * through tables of cases run in a loop. The read tests share one sample text that a fixture
 * writes before each test. The write tests compare whole files byte for byte, then also cover
 * refused input, permissions, links and read-only files. The last test edits a ProfileText in
 * memory without a file.
 */
#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

// "平台" in CP936.
const std::string kPlatformAnsi = "\xC6\xBD\xCC\xA8";

// The sample packs the edge cases into one file: a key before the first header, [URL] again as
// [url], a key repeated within a section, an unbalanced quote, an empty value, a line with no '=',
// a lone '\n' and a last line that is not ended. Changing a line can alter what several rows below
// rely on.
const std::string kSettings =
    "; comment\r\n"
    "stray=before any section\r\n"
    "[Name]\r\n"
    "Name = " +
    kPlatformAnsi +
    " \r\n"
    "[URL]\r\n"
    "Http=\"http://a.example/x\"\r\n"
    "home='  quoted  '\r\n"
    "money = \"unbalanced\r\n"
    "down =\r\n"
    "no equals sign\r\n"
    "[url]\r\n"
    "Http=second section is never read\r\n"
    "extra=only in the second section\r\n"
    "[VERSION]\r\n"
    "version=1.2.3\r\n"
    "VERSION=later duplicate\r\n"
    "[REG]\r\n"
    "IP=127.0.0.1\r\n"
    "PORT=70000\r\n"
    "BAD=abc\r\n"
    "NEG=-5\r\n"
    "  spaced key  =  v  \r\n"
    "  [ Spaced ]  \r\n"
    "k=v\n"
    "[Last]\r\n"
    "tail=no line end";

// The test framework builds a new fixture for each test, so each one starts from a freshly written
// file.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { file_ = folder_.Write("settings.ini", kSettings); }

  TempFolder folder_;
  fs::path file_;
};

// Capacities include the terminator. The name is two characters of two bytes each, so capacity 4
// leaves 3 bytes and only the first character fits. "default" at capacity 4 is cut to "def" in the
// same way. The key "stray" stands before every header, so even an empty section name does not
// reach it.
TEST_F(ProfileTest, ReadsLikeWindows) {
  struct Case {
    const char* section;
    const char* key;
    const char* defaultValue;
    int capacity;
    std::string expected;
  } cases[] = {
      {"Name", "Name", "", 200, kPlatformAnsi},
      {"name", "NAME", "", 200, kPlatformAnsi},
      {" Name ", " Name", "", 200, kPlatformAnsi},
      {"Name", "Name", "", 4, kPlatformAnsi.substr(0, 2)},  // never half a character
      {"Name", "Name", "", 3, kPlatformAnsi.substr(0, 2)},
      {"URL", "Http", "", 200, "http://a.example/x"},
      {"URL", "Http", "", 5, "http"},
      {"URL", "Http", "", 1, ""},
      {"URL", "Http", "", 0, ""},
      {"URL", "home", "", 200, "  quoted  "},
      {"URL", "money", "", 200, "\"unbalanced"},
      {"URL", "down", "fallback", 200, ""},  // present but empty is not missing
      {"URL", "extra", "fallback", 200, "fallback"},
      {"URL", "no equals sign", "fallback", 200, "fallback"},
      {"URL", "missing", "def  ", 200, "def"},
      {"Missing", "Http", "def", 200, "def"},
      {"Missing", "Http", "default", 4, "def"},
      {"", "stray", "def", 200, "def"},
      {"VERSION", "version", "", 200, "1.2.3"},
      {"REG", "spaced key", "", 200, "v"},
      {"Spaced", "k", "", 200, "v"},
      {"Last", "tail", "", 200, "no line end"},
      {"URL", "", "def", 200, "def"},
  };
  for (const Case& c : cases) {
    // The row's names and capacity are printed on failure, since the line number is the same for
    // all rows.
    EXPECT_EQ(platform::ProfileReadString(file_, c.section, c.key, c.defaultValue, c.capacity), c.expected)
        << c.section << "/" << c.key << " capacity " << c.capacity;
  }
  // A file that does not exist reads as the default rather than as an error.
  EXPECT_EQ(platform::ProfileReadString(folder_.path() / "none.ini", "URL", "Http", "def", 200), "def");
}

TEST_F(ProfileTest, ReadsIntegers) {
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"PORT", 70000}, {"BAD", 0}, {"NEG", -5}, {"missing", 7}, {"IP", 127}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::ProfileReadInt(file_, "REG", c.key, 7), c.expected) << c.key;
  // "down" is present with an empty value: the integer read returns the default 7, where the
  // string read returns an empty string.
  EXPECT_EQ(platform::ProfileReadInt(file_, "URL", "down", 7), 7);
  // The registration port keeps the low 16 bits of what was read.
  EXPECT_EQ(static_cast<std::uint16_t>(platform::ProfileReadInt(file_, u"REG", u"PORT", 0)), 4464);
}

// Capacity 2 leaves one UTF-16 unit, which is a whole character here although it takes two bytes
// in the file. The blank at the end of the wide default is dropped as in the 8-bit read.
TEST_F(ProfileTest, WideReadsCountUnits) {
  EXPECT_EQ(platform::ProfileReadString(file_, u"name", u"name", u"", 256), u"平台");
  EXPECT_EQ(platform::ProfileReadString(file_, u"Name", u"Name", u"", 2), u"平");
  EXPECT_EQ(platform::ProfileReadString(file_, u"URL", u"missing", u"默认 ", 256), u"默认");
  // ReadSetting takes a name relative to the application folder, so the folder has to be set
  // before it is called.
  platform::SetAppFolder(folder_.path());
  // The file on disk is "settings.ini"; the name is expected to match without case.
  EXPECT_EQ(ReadSetting(u"SETTINGS.INI", u"VERSION", u"version", u"", 256), u"1.2.3");
  EXPECT_EQ(ReadSetting(u"missing.ini", u"VERSION", u"version", u"none", 256), u"none");
}

// Both files hold the same section and key, once as UTF-16 and once as UTF-8, and must behave
// alike through the wide and the 8-bit calls. In CP936 D6 D0 is "中" and CE C4 is "文", so the 8-bit
// calls show that text is converted on the way in and out.
TEST_F(ProfileTest, UnicodeFiles) {
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : std::u16string(u"[A]\r\nk=中\r\n")) {
    // Low byte first, to match the FF FE mark.
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  fs::path wideFile = folder_.Write("wide.ini", utf16);
  fs::path utf8File = folder_.Write("utf8.ini", "\xEF\xBB\xBF[A]\nk=中\n");
  for (const fs::path& file : {wideFile, utf8File}) {
    EXPECT_EQ(platform::ProfileReadString(file, u"a", u"K", u"", 256), u"中") << file;
    EXPECT_EQ(platform::ProfileReadString(file, "a", "K", "", 256), "\xD6\xD0") << file;
    // The reads below need this write, so a failure ends the test here. They look for the new key
    // and also for the old one, which must survive the rewrite.
    ASSERT_TRUE(platform::ProfileWriteString(file, "A", "new", "\xCE\xC4"));
    EXPECT_EQ(platform::ProfileReadString(file, u"A", u"new", u"", 256), u"文") << file;
    EXPECT_EQ(platform::ProfileReadString(file, u"A", u"k", u"", 256), u"中") << file;
  }
  EXPECT_TRUE(TempFolder::Read(wideFile).starts_with("\xFF\xFE[\0A\0]\0"));
  // The mark is still there, and the added line ends in '\n' like the rest of the file.
  EXPECT_TRUE(TempFolder::Read(utf8File).starts_with("\xEF\xBB\xBF[A]\nk=中\nnew=文\n"));
}

// Added lines follow the file's first line end, or use "\r\n" when it has none. A final '\r'
// without '\n' does not end the line, so "A=1\r" becomes "A=1\r\r\n" before the new key. Where "j"
// exists only in a second [s], it is added to the first one, because reads look no further than
// that.
TEST(ProfileWrite, KeepsEveryOtherByte) {
  struct Case {
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"", "VERSION", "version", "1.0", "[VERSION]\r\nversion=1.0\r\n"},
      {"[VERSION]\nversion=0.9\ngame=hall\n", "VERSION", "version", "1.0",
       "[VERSION]\nversion=1.0\ngame=hall\n"},
      {"; c\r\n[vers]\r\nA = 1 ; x  \r\n\r\n[other]\r\nk=v\r\n", "VERS", "a", "2",
       "; c\r\n[vers]\r\nA = 2\r\n\r\n[other]\r\nk=v\r\n"},
      {"[vers]\r\nA=1\r\n\r\n[other]\r\nk=v\r\n", "vers", "B", "3",
       "[vers]\r\nA=1\r\nB=3\r\n\r\n[other]\r\nk=v\r\n"},
      {"[vers]\r\nA=1", "vers", "B", "3", "[vers]\r\nA=1\r\nB=3\r\n"},
      {"[vers]", "vers", "B", "3", "[vers]\r\nB=3\r\n"},
      {"[vers]\r\nA=1\r", "vers", "B", "3", "[vers]\r\nA=1\r\r\nB=3\r\n"},
      {"[a]\nk=v", "b", "x", "1", "[a]\nk=v\n[b]\nx=1\n"},
      {"[s]\nk=1\n[s]\nk=2\n", "s", "k", "3", "[s]\nk=3\n[s]\nk=2\n"},
      {"[s]\nk=1\n[t]\n[s]\nj=2\n", "s", "j", "3", "[s]\nk=1\nj=3\n[t]\n[s]\nj=2\n"},
      {"[s]\nk=\n", "s", "k", "x", "[s]\nk=x\n"},
      {"[s]\nk=old\r\n", "s", "k", "", "[s]\nk=\r\n"},
      {"\xD6\xD0\xCE\xC4 junk\n[s]\n", "s", "Update\\Update.exe", "1.0.2",
       "\xD6\xD0\xCE\xC4 junk\n[s]\nUpdate\\Update.exe=1.0.2\n"},
  };
  TempFolder folder;
  int index = 0;
  for (const Case& c : cases) {
    fs::path file = folder.path() / ("write" + std::to_string(index++) + ".ini");
    // The row with empty text writes no file, so it also covers creating one.
    if (!c.before.empty()) folder.Write(file.filename(), c.before);
    ASSERT_TRUE(platform::ProfileWriteString(file, c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(TempFolder::Read(file), c.after) << c.before;
    // Reading back shows that the entry written is the one a lookup finds; in the row with two [s]
    // sections that is the first.
    EXPECT_EQ(platform::ProfileReadString(file, c.section, c.key, "def", 200), c.value) << c.before;
  }
}

// Each row would produce a line that reads back as something else, or has an empty name. The value
// with "[evil]" would add a section of its own, and the key "[x]" would turn its line into a
// header.
TEST(ProfileWrite, RefusesWhatWouldBreakTheFile) {
  TempFolder folder;
  const std::string before = "[s]\r\nk=v\r\n";
  fs::path file = folder.Write("game.ini", before);
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"s", "k", "a\r\n[evil]\r\nx=y"},
      {"s", "k", std::string("a\0b", 3)},
      {"s", "a=b", "v"},
      {"s", "", "v"},
      {"", "k", "v"},
      {"s\nx", "k", "v"},
      {"s", "[x]", "v"},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(platform::ProfileWriteString(file, c.section, c.key, c.value)) << c.key;
  // Checked after all the rows, so a change made by one of them shows up here.
  EXPECT_EQ(TempFolder::Read(file), before);
  // The file may be missing but its folder may not: the temporary file cannot be created there.
  EXPECT_FALSE(platform::ProfileWriteString(folder.path() / "missing" / "game.ini", "s", "k", "v"));
}

// Owner-only permissions differ from the 0644 given to new files, so losing the old mode would
// show. The write goes through the link, which must remain a link while the file behind it
// changes.
TEST(ProfileWrite, KeepsPermissionsAndSymlinks) {
  TempFolder folder;
  fs::path file = folder.Write("vercli.ini", "[vers]\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(file, folder.path() / "link.ini");
  ASSERT_TRUE(platform::ProfileWriteString(folder.path() / "link.ini", "vers", "a", "1"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.ini"));
  EXPECT_EQ(TempFolder::Read(file), "[vers]\na=1\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The two entries are the file and the link to it.
  std::size_t entries = 0;
  for (auto it = fs::directory_iterator(folder.path()); it != fs::directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

TEST(ProfileWrite, LeavesReadOnlyFilesAlone) {
  // Permission bits do not hold back the superuser, so the write would succeed and the test would
  // fail.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  TempFolder folder;
  fs::path file = folder.Write("game.ini", "[VERSION]\n");
  // The folder itself stays writable, so replacing the file by rename would be possible; the
  // refusal has to come from the check of the file's own permissions.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_FALSE(platform::ProfileWriteString(file, "VERSION", "version", "1.0"));
  EXPECT_EQ(TempFolder::Read(file), "[VERSION]\n");
}

// Each edit shifts the text behind it, so lookups must work from the current text and not from
// earlier positions. Setting "A"/"X" changes the value but keeps the names as the text spells
// them, hence "x=4".
TEST(ProfileText, FindsAfterEveryEdit) {
  platform::ProfileText text("[a]\nx=1\n[b]\n");
  ASSERT_TRUE(text.Set("b", "y", "2"));
  ASSERT_TRUE(text.Set("c", "z", "3"));
  ASSERT_TRUE(text.Set("A", "X", "4"));
  EXPECT_EQ(text.text(), "[a]\nx=4\n[b]\ny=2\n[c]\nz=3\n");
  EXPECT_EQ(text.Find("a", "x"), "4");
  EXPECT_EQ(text.Find("B", "Y"), "2");
  EXPECT_EQ(text.Find("c", "z"), "3");
  EXPECT_FALSE(text.Find("c", "x"));
}

}  // namespace
