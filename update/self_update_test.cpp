/*
 * Exercises the self-update and the start of the hall on real files in temporary folders, with
 * small shell scripts in place of the programs. A started script writes its arguments to a `seen`
 * file: a test proves a start by waiting for that file, and proves that nothing started by pausing
 * and finding it absent. ReplaceSelf is given the public key of the test key pair, so files signed
 * with the matching secret key are accepted. Results are checked under the Linux names, such as
 * HttpKernel.so for HttpKernel.dll.
 */
#include "update/self_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "platform/signature.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "update_test_key.h"

namespace fs = std::filesystem;
using platform::testing::TempFolder;

namespace {

// Three rounds of 10 ms, so a case that uses up its retries still ends at once, where the default
// timing would take 20 seconds.
constexpr update::ReplaceTiming kQuick{3, std::chrono::milliseconds(10)};

// A program that writes its arguments to `seen` (the shell stops at exit, before a signature trailer).
std::string Recorder(const fs::path& seen, std::string_view tag) {
  // The tag tells which program ran: tag "hall" started with -n leaves the line "hall -n".
  return TempFolder::ArgumentRecorder(seen, std::string(tag) + " ");
}

// The owner's execute permission is what lets the script be started; plain data files are written
// without this helper.
fs::path Program(const TempFolder& folder, const std::string& windowsName, const std::string& content) {
  const fs::path file = folder.Write(platform::NativeFileName(windowsName), content);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

// The signature goes into the file itself, so the content must be complete before this call, and a
// later read returns more than the test wrote.
bool Signed(const fs::path& file) {
  return platform::SignFile(file, TEST_SECRET_KEY);
}

// Follows the whole success path: signature check, library swap, execute permission and the start
// with -a.
TEST(ReplaceSelfTest, SignedFilesTakeThePlaceOfTheOldLibraryAndTheNewUpdaterStarts) {
  TempFolder folder;
  const fs::path seen = folder.path() / "started";
  Program(folder, "Update.exe", "old updater");
  folder.Write(platform::NativeFileName("HttpKernel.dll"), "old library");
  const fs::path updater = Program(folder, "update1.exe", Recorder(seen, "new updater"));
  const fs::path library = folder.Write(platform::NativeFileName("HttpKernel1.dll"), "new library");
  fs::permissions(updater, fs::perms::owner_read | fs::perms::owner_write);  // as a download leaves it
  ASSERT_TRUE(Signed(updater) && Signed(library));

  EXPECT_TRUE(update::ReplaceSelf(folder.path(), kTestPublisherKeyHex, kQuick));
  EXPECT_EQ(TempFolder::WaitForFile(seen), "new updater -a\n");
  EXPECT_EQ(TempFolder::Read(folder.path() / "~HttpKernel.so"), "old library");
  // Only the 11 characters of "new library" are compared, because the signature follows them in
  // the file.
  EXPECT_EQ(TempFolder::Read(folder.path() / "HttpKernel.so").substr(0, 11), "new library");
  // The new library was renamed and not copied, so its download name must be gone.
  EXPECT_FALSE(fs::exists(library));
}

// Each row breaks one condition. Whatever the reason for the refusal, both new files must
// disappear, the old updater and library must keep their content, and no program may start.
TEST(ReplaceSelfTest, AnythingNotSignedByThePublisherIsDeletedAndNothingStarts) {
  TempFolder keys;
  const fs::path otherSecret = keys.path() / "other.secret";
  // A second working key pair gives the last row well-formed signatures that must fail only
  // because they come from another key.
  ASSERT_FALSE(platform::MakeSigningKeys(otherSecret).empty());
  const struct {
    const char* name;
    bool updaterSigned, librarySigned, libraryThere;
    bool otherKey;
  } cases[] = {
      {"updater unsigned", false, true, true, false},
      {"library unsigned", true, false, true, false},
      {"no new library", true, false, false, false},
      {"signed by someone else", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path seen = folder.path() / "started";
    const fs::path old = Program(folder, "Update.exe", "old updater");
    folder.Write(platform::NativeFileName("HttpKernel.dll"), "old library");
    const fs::path updater = Program(folder, "update1.exe", Recorder(seen, "new"));
    const fs::path library = folder.path() / platform::NativeFileName("HttpKernel1.dll");
    if (c.libraryThere) folder.Write(library.filename(), "new library");
    const fs::path secret = c.otherKey ? otherSecret : fs::path(TEST_SECRET_KEY);
    if (c.updaterSigned) {
      ASSERT_TRUE(platform::SignFile(updater, secret));
    }
    if (c.librarySigned) {
      ASSERT_TRUE(platform::SignFile(library, secret));
    }

    EXPECT_FALSE(update::ReplaceSelf(folder.path(), kTestPublisherKeyHex, kQuick));
    EXPECT_FALSE(fs::exists(updater));
    EXPECT_FALSE(fs::exists(library));
    EXPECT_EQ(TempFolder::Read(folder.path() / "HttpKernel.so"), "old library");
    EXPECT_EQ(TempFolder::Read(old), "old updater");
    // The absence of the set-aside copy shows that the refusal came before any renaming.
    EXPECT_FALSE(fs::exists(folder.path() / "~HttpKernel.so"));
    // A program would start in a process of its own, so it gets 50 ms to leave its mark before the
    // missing file counts as proof.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(seen));
  }
}

// `running` is just a path here, as the test process is not update1 itself; the test looks at the
// names and contents that the call leaves behind.
TEST(FinishSelfReplaceTest, TheNewUpdaterTakesTheOldNameAndClearsTheLeftovers) {
  TempFolder folder;
  Program(folder, "Update.exe", "old updater");
  const fs::path running = Program(folder, "update1.exe", "new updater");
  folder.Write("HttpKernel1.so", "left over");
  folder.Write("~HttpKernel.so", "old library");
  EXPECT_TRUE(update::FinishSelfReplace(folder.path(), running, kQuick));
  EXPECT_EQ(TempFolder::Read(folder.path() / "Update"), "new updater");
  for (const char* gone : {"update1", "HttpKernel1.so", "~HttpKernel.so"}) {
    EXPECT_FALSE(fs::exists(folder.path() / gone)) << gone;
  }
}

// The old file is called "update", not "Update". The lookup must settle on that existing file, so
// the new updater ends up under the lower-case name.
TEST(FinishSelfReplaceTest, AnOldUpdaterNamedInAnotherCaseIsReplacedAsTheHallFindsIt) {
  TempFolder folder;
  const fs::path old = folder.Write("update", "old updater");
  fs::permissions(old, fs::perms::owner_all);
  const fs::path running = Program(folder, "update1.exe", "new updater");
  EXPECT_TRUE(update::FinishSelfReplace(folder.path(), running, kQuick));
  EXPECT_EQ(TempFolder::Read(old), "new updater");
  EXPECT_FALSE(fs::exists(running));
}

// The rows are an updater already under its final name, a new updater with no old one beside it,
// and a program of another name. Each must be turned away before the deletions begin, which the
// surviving ~HttpKernel.so shows.
TEST(FinishSelfReplaceTest, OnlyTheNewUpdaterBesideAnOldOneActs) {
  const struct {
    const char* running;
    bool oldThere;
  } cases[] = {{"Update", true}, {"update1", false}, {"update2", true}};
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.oldThere) Program(folder, "Update.exe", "old updater");
    const fs::path running = folder.Write(c.running, "running");
    folder.Write("~HttpKernel.so", "old library");
    EXPECT_FALSE(update::FinishSelfReplace(folder.path(), running, kQuick)) << c.running;
    EXPECT_TRUE(fs::exists(running)) << c.running;
    EXPECT_TRUE(fs::exists(folder.path() / "~HttpKernel.so")) << c.running;
  }
}

// The ini file holds the name in ANSI bytes while the program's file name is UTF-8, so the start
// succeeds only if StartHall converts between them.
TEST(StartHallTest, TheHallNamedInLocalIniStartsWithDashN) {
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  const fs::path seen = folder.path() / "started";
  folder.Write("local.ini", "[Name]\r\nName=" + platform::Utf8ToAnsi("游戏平台") + "\r\n");
  Program(folder, "游戏平台.exe", Recorder(seen, "hall"));
  EXPECT_TRUE(update::StartHall(folder.path()));
  EXPECT_EQ(TempFolder::WaitForFile(seen), "hall -n\n");

  TempFolder empty;
  platform::SetAppFolder(empty.path());
  EXPECT_FALSE(update::StartHall(empty.path())) << "no Name, no hall";
}

// A real, runnable program lies one level above the application folder, so a name that was let
// through to it would leave a `seen` file.
TEST(StartHallTest, AHallNameThatLeadsOutOfTheFolderStartsNothing) {
  // local.ini may come from the update server like any listed file: its Name must not name a program
  // elsewhere.
  TempFolder outer;
  const fs::path folder = outer.path() / "app";
  fs::create_directories(folder);
  platform::SetAppFolder(folder);
  const fs::path seen = outer.path() / "started";
  Program(outer, "other.exe", Recorder(seen, "other"));
  const std::string absolute = (outer.path() / "other").string();
  // Four ways out: backslashes, slashes, an absolute path, and a path that first enters the
  // folder. The last goes down one level into sub and then up two.
  for (const std::string& name :
       {std::string("..\\other"), std::string("../other"), absolute, std::string("sub\\..\\..\\other")}) {
    // The temporary stream empties the old file on opening and is closed at the end of this
    // statement, so StartHall reads a complete file with just this name.
    std::ofstream(folder / "local.ini") << "[Name]\r\nName=" << name << "\r\n";
    EXPECT_FALSE(update::StartHall(folder)) << name;
  }
  // One pause serves all four names, since any of them would have written the same file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(seen));
}

}  // namespace
