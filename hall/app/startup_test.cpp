/*
 * Exercises the start-up helpers one by one, without a whole hall run. The command-line functions
 * are checked through tables of arguments. The others work on files, so their tests first make a
 * temporary folder the application folder, because the helpers resolve their paths from it. The
 * hand-off tests also start the headless ui backend, which HandOffToUpdater then uses for its
 * message box instead of starting GTK.
 */
#include "hall/app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/paths.h"
#include "platform/signature.h"
#include "platform/test_folder.h"
#include "ui/test_driver.h"
#include "ui/ui.h"

namespace {

using platform::testing::TempFolder;

// Only index 1 is compared, and exactly: "-nx" matches, "-N" differs in case, "--n" has a second
// dash there, and "-" is too short to have a letter.
TEST(SwitchTest, OnlyTheLetterAfterADashCounts) {
  const struct {
    std::vector<std::string_view> arguments;
    bool hasN;
  } cases[] = {
      {{}, false},    {{"-n"}, true}, {{"-nx"}, true}, {{"-a", "-n"}, true}, {{"/n"}, false},
      {{"n"}, false}, {{"-"}, false}, {{"-N"}, false}, {{"--n"}, false},     {{"x-n"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_EQ(HasSwitch(c.arguments, 'n'), c.hasN) << shown;
  }
}

// The first argument with two dashes decides, so "-n" before "--help" is passed over. No value
// means that the hall goes on to run.
TEST(SwitchTest, HelpAndVersionAreAnsweredAndOtherLongOptionsRefused) {
  const struct {
    std::vector<std::string_view> arguments;
    std::optional<int> status;
  } cases[] = {
      {{"--help"}, 0},        {{"--version"}, 0},     {{"-n", "--help"}, 0}, {{"--login"}, 2},
      {{"-n", "--bogus"}, 2}, {{"-n"}, std::nullopt}, {{}, std::nullopt},    {{"-nx", "-q"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_EQ(AnswerCommandLine(c.arguments), c.status) << shown;
  }
}

// The name comes from /proc/self/exe, so even an empty invoked name changes nothing. The expected
// name is this test binary's own: renaming the binary means changing it here.
TEST(HallProgramTest, TheRunningFileIsStartedWhateverNameTheHallWasInvokedAs) {
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  // This test program stands for the hall: it runs from the file hall_app_test.
  for (const char* invokedAs : {"hall_app_test", "/usr/bin/hall-link", "-bash", ""}) {
    EXPECT_EQ(HallProgram(invokedAs), folder.path() / "hall_app_test") << invokedAs;
  }
}

TEST(ReplaceUpdaterTest, AnUnsignedUpdaterIsDeletedAndTheOldOneKept) {
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  const auto updater = folder.Write(platform::NativeFileName("Update.exe"), "old updater");
  // Written under "update" while ReplaceUpdater asks for "Update": the resolver has to find the
  // folder despite the different case.
  const auto fresh = folder.Write("update/" + platform::NativeFileName("Update.exe"), "unsigned updater");
  // No publisher key is set in test builds, so nothing verifies.
  ReplaceUpdater();
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "deleted in either case";
  EXPECT_EQ(TempFolder::Read(updater), "old updater");
  EXPECT_FALSE(std::filesystem::exists(updater.string() + ".part"))
      << "the checked copy does not stay behind";
  ReplaceUpdater();  // nothing there any more: silently nothing
  EXPECT_EQ(TempFolder::Read(updater), "old updater");
}

TEST(ReplaceUpdaterTest, ASignedUpdaterIsInstalledAsAProgramWhateverBitsItCameWith) {
  namespace fs = std::filesystem;
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  const std::string publicKey = platform::MakeSigningKeys(folder.path() / "secret.key");
  ASSERT_FALSE(publicKey.empty());
  // Modes 0644 and 0666: neither may be executed, and the second may be written by everybody.
  const fs::perms downloaded[] = {
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
          fs::perms::others_read | fs::perms::others_write};
  for (const fs::perms bits : downloaded) {
    // Each round writes both files again, since the round before renamed the new updater over the
    // old one and deleted the download.
    const auto updater = folder.Write(platform::NativeFileName("Update.exe"), "old updater");
    const auto fresh = folder.Write("update/" + platform::NativeFileName("Update.exe"), "new updater");
    ASSERT_TRUE(platform::SignFile(fresh, folder.path() / "secret.key"));
    fs::permissions(fresh, bits);
    // Read after signing, because the installed file must equal the signed bytes, not the text
    // written above.
    const std::string signedBytes = TempFolder::Read(fresh);

    ReplaceUpdater(publicKey);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(TempFolder::Read(updater), signedBytes);
    // Mode 0755 in both rounds. The bits are replaced, not added: adding them to 0666 would give
    // 0777.
    const fs::perms expected = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    EXPECT_EQ(fs::status(updater).permissions(), expected) << static_cast<int>(bits);
  }
}

// The application folder is empty, so the spawn fails and the message box is the only report.
TEST(HandOffTest, AMissingUpdaterIsReportedToTheUser) {
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  ui::test::ClearMessageBoxes();
  HandOffToUpdater();
  const auto boxes = ui::test::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"更新程序损坏，请您重新安装客户端！");
  EXPECT_EQ(boxes[0].caption, u"错误");
  EXPECT_EQ(boxes[0].owner, ui::kNoWindow);
}

TEST(HandOffTest, TheUpdaterStartsWithDashA) {
  TempFolder folder;
  platform::SetAppFolder(folder.path());
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  ui::test::ClearMessageBoxes();
  const auto seen = folder.path() / "arguments";
  const auto updater =
      folder.Write(platform::NativeFileName("Update.exe"), TempFolder::ArgumentRecorder(seen));
  // The recorder has to be executable, or the spawn would fail and show the message box.
  std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
  HandOffToUpdater();
  EXPECT_TRUE(ui::test::MessageBoxes().empty());
  // The recorder runs in a process of its own, so its file is waited for.
  EXPECT_EQ(TempFolder::WaitForFile(seen), "-a\n");
}

}  // namespace
