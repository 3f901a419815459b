/*
 * Checks the update functions as plain text in, text out, with no files or network. Cases sit in
 * tables of inputs and expected results. The changed-file tests pass a lambda for the installed
 * versions, so a list's text and that lambda decide which keys come back. Download cases run the
 * whole path from a key or pack entry through DownloadUrl and relPath.
 */
#include "update/version_files.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/text.h"

namespace update {
namespace {

TEST(CompareVersionsTest, OlderClientVersionsAreReplaced) {
  struct Case {
    const char* client;
    const char* server;
    int replace;
  };
  // Parts compare as numbers, so "1.2.3" is older than "1.2.10" and "2.0.0" older than "10.0.0".
  // With a single dot the middle part is empty: "1.2" is 1.0.2, older than 1.0.3. The empty client
  // is decided before parsing, which is why "" against "" gives 1 while "0.0.0" against "" gives
  // 0.
  const Case cases[] = {
      {"1.2.3", "1.2.10", 1}, {"1.10.0", "1.9.9", 0},  {"1.2.3", "1.2.3", 0},
      {"1.2.4", "1.2.3", 0},  {"", "1.0.0", 1},        {"", "", 1},
      {"1.0.0", "", 0},       {"0.0.0", "", 0},        {"1.2", "1.0.3", 1},
      {"1.2", "1.0.2", 0},    {"7", "0.0.8", 1},       {"7", "0.1", 0},
      {"2.0.0", "10.0.0", 1}, {" 1.-2.x", "1.0.0", 1}, {"1.2.3.4", "1.2.4", 1},
      {"a.b.c", "0.0.1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.client, c.server), c.replace)
        << "'" << c.client << "' vs '" << c.server << "'";
  }
}

TEST(ChangedFilesTest, KeysWhoseTextDiffersAreListedInFileOrder) {
  const std::map<std::string, std::string> installed = {
      {"hall.exe", "1.0"}, {"local.ini", "3"}, {"Update\\Update.exe", "a"}, {"skin.bmp", "X"}};
  // An unknown key yields an empty version, which differs from "1=2", so new.dll counts as
  // changed.
  const auto lookup = [&](const std::string& key) {
    auto found = installed.find(key);
    return found == installed.end() ? std::string() : found->second;
  };
  // The "[vers]" header has no '=' and is skipped like any such line. The '\r' must be dropped
  // before comparing, or "1.0\r" would differ from "1.0" and list hall.exe.
  const char* verser =
      "[vers]\r\n"
      "hall.exe=1.0\r\n"       // unchanged
      "local.ini=4\r\n"        // changed
      "=7\r\n"                 // no key
      "just a line\r\n"        // no '='
      "skin.bmp=x\r\n"         // differs in case only: changed
      "new.dll=1=2\n"          // not installed yet; the version is everything after the first '='
      "Update\\Update.exe=b";  // last line without a newline
  const ChangedFiles changed = FindChangedFiles(verser, lookup);
  EXPECT_EQ(changed.keys,
            (std::vector<std::string>{"local.ini", "skin.bmp", "new.dll", "Update\\Update.exe"}));
  EXPECT_TRUE(changed.refused.empty());
}

TEST(ChangedFilesTest, KeysThatWouldLeaveTheFolderAreRefused) {
  const char* verser =
      "[vers]\n..\\..\\etc\\passwd=1\n/etc/passwd=1\nC:\\Windows\\x.dll=1\nhall\\..\\..\\x=1\na,b=1\n"
      "ok\\file.txt=1\n";
  // With nothing installed, version "1" always differs, so every key here reaches the name check;
  // an unchanged key would land in neither list.
  const ChangedFiles changed = FindChangedFiles(verser, [](const std::string&) { return std::string(); });
  EXPECT_EQ(changed.keys, std::vector<std::string>{"ok\\file.txt"});
  EXPECT_EQ(changed.refused, (std::vector<std::string>{"..\\..\\etc\\passwd", "/etc/passwd",
                                                       "C:\\Windows\\x.dll", "hall\\..\\..\\x", "a,b"}));
}

TEST(ChangedFilesTest, CutEmptyOrGarbageListsGiveNothingUnsafe) {
  std::string garbage;
  // 7919 is odd, so 256 consecutive steps hit each byte value once, and 4096 steps give each value
  // 16 times.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  // The line of 402 characters is cut to 259, leaving 257 digits as the version. Its end is found
  // before the cut, so "after" still starts a line of its own.
  const std::string longLine = "k=" + std::string(400, '1') + "\nafter=2\n";
  // A list cut inside a key has no '=' and gives nothing; one cut inside a version still gives its
  // key. The explicit length 6 keeps the NUL in the text, and that control character gets the key
  // refused.
  const struct {
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"", {}},
      {"[vers]\nhall.ex", {}},
      {"[vers]\nhall.exe=1.", {"hall.exe"}},
      {longLine, {"k", "after"}},
      {std::string("a\0b=1\n", 6), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindChangedFiles(c.text, [](const std::string&) { return std::string(); }).keys, c.keys);
  }
  // The loop's reference to the member keeps the whole temporary result alive until the loop ends.
  for (const std::string& key :
       FindChangedFiles(garbage, [](const std::string&) { return std::string(); }).keys) {
    EXPECT_TRUE(SafeRelativeName(key)) << key;
  }
}

TEST(DownloadsTest, EachDownloadHasItsUrlFolderAndFile) {
  struct Case {
    Download download;
    std::string taskName;
    std::string url;
    std::string relPath;
  };
  // Names are ANSI text; a URL holds their UTF-8 bytes, and what would end or change the path is escaped.
  const std::string chinese = platform::Utf8ToAnsi("说明\\帮助.txt");
  // In UTF-8 the character is E9 81 8B, with no 0x5C byte, so just the real separator becomes '/'.
  const std::string trail = platform::Utf8ToAnsi("運\\x.bmp");  // 運 ends in the byte of '\\' in GBK
  const Case cases[] = {
      {VersionListDownload(), "ver", "http://h:8080/ver.lua", "ver.lua"},
      {FileListDownload(), "verser", "http://h:8080/verser.ini", "verser.ini"},
      {FileDownload("Update\\Update.exe"), "Update\\Update.exe", "http://h:8080/Update/Update.exe",
       "Update\\Update.exe"},
      {HallPackDownload("hall_script"), "hall_script", "http://h:8080/hall/script/script.vxp",
       "hall\\script\\script.vxp"},
      {HallPackDownload("game_ui"), "game_ui", "http://h:8080/game/ui/ui.vxp", "game\\ui\\ui.vxp"},
      {GamePackDownload("x", "y", "script"), "x_y_script", "http://h:8080/game/x/y/script/script.vxp",
       "game\\x\\y\\script\\script.vxp"},
      {FileDownload("res\\my pic#1?.bmp"), "res\\my pic#1?.bmp", "http://h:8080/res/my%20pic%231%3F.bmp",
       "res\\my pic#1?.bmp"},
      {FileDownload("100%.txt"), "100%.txt", "http://h:8080/100%25.txt", "100%.txt"},
      {FileDownload(chinese), chinese, "http://h:8080/%E8%AF%B4%E6%98%8E/%E5%B8%AE%E5%8A%A9.txt", chinese},
      {FileDownload(trail), trail, "http://h:8080/%E9%81%8B/x.bmp", trail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.download.taskName, c.taskName);
    EXPECT_EQ(DownloadUrl("h:8080", c.download), c.url);
    EXPECT_EQ(c.download.relPath(), c.relPath);
  }
}

TEST(DownloadsTest, ListsGiveTheirEntriesInOrder) {
  // A copy, since TakeFirstEntry erases what it returns. The last entry's ',' goes with it, so the
  // loop ends without an empty ninth entry.
  std::string list = kHallPacks;
  std::vector<std::string> entries;
  while (!list.empty()) entries.push_back(TakeFirstEntry(list));
  EXPECT_EQ(entries, (std::vector<std::string>{"hall_script", "hall_image", "hall_ui", "hall_sound",
                                               "hall_prop", "game_script", "game_image", "game_ui"}));
  std::string empty;
  EXPECT_EQ(TakeFirstEntry(empty), "");
}

}  // namespace
}  // namespace update
