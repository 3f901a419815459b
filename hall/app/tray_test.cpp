// The tray's commands and clicks, on a recording engine.
#include "hall/app/tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "hall/app/main_loop.h"
#include "hall/core/app.h"
#include "hall/script/main_wnd.h"
#include "hall/script/recording_engine.h"
#include "hall/script/test_hall_window.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

// Gives each test a real hall window over an engine that only records calls, so a tray command is
// checked by what reaches the engine. SetUp creates the window, TearDown closes it, and TakeCalls
// reads and empties the shared log in between.
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    // The factory must be in place before Create, which is when the window gets its engine.
    CJMMainWnd::SetEngineFactory(
        [this](int, int, IEventReceiver*) -> vx2d::Engine* { return new RecordingEngine(log); });
    ASSERT_EQ(GetMainWnd()->Create(u"title", 640, 480), 1);
    // Creating the window may already have made engine calls; they are dropped so that a test sees
    // only its own.
    log->clear();
  }
  void TearDown() override {
    CloseHallWindowOfTest();
    CJMMainWnd::SetEngineFactory({});
  }

  // Reduces each record to its call name and value and empties the log, so successive checks in
  // one test do not see each other's calls.
  std::vector<std::pair<std::string, int>> TakeCalls() {
    std::vector<std::pair<std::string, int>> calls;
    for (const auto& record : *log) calls.emplace_back(record.call, static_cast<int>(record.value));
    log->clear();
    return calls;
  }

  platform::testing::TempFolder folder;
  std::shared_ptr<std::vector<RecordingEngine::Record>> log =
      std::make_shared<std::vector<RecordingEngine::Record>>();
};

using EngineCalls = std::vector<std::pair<std::string, int>>;

TEST_F(TrayTest, ClicksAndTheRestoreCommandShowTheWindow) {
  const struct {
    std::uint32_t mouseMessage;
    EngineCalls expected;
  } clicks[] = {
      {kTrayLeftDown, {{"WindowCommand", static_cast<int>(vx2d::WindowCommand::kShow)}}},
      {kTrayLeftDoubleClick, {{"WindowCommand", static_cast<int>(vx2d::WindowCommand::kShow)}}},
      {kTrayRightDown, {}},  // the kit shows the menu itself
      {0x202, {}},
  };
  // An empty expectation matters as much as a filled one: the right press and 0x202 must reach the
  // handler without any engine call.
  for (const auto& click : clicks) {
    hallapp::OnTrayNotify(click.mouseMessage);
    EXPECT_EQ(TakeCalls(), click.expected) << click.mouseMessage;
  }
  // The menu's restore command asks for kShowNoActivate, unlike a click on the icon, which asks
  // for kShow.
  hallapp::OnTrayCommand(ID_TRAY_RESTORE);
  EXPECT_EQ(TakeCalls(),
            (EngineCalls{{"WindowCommand", static_cast<int>(vx2d::WindowCommand::kShowNoActivate)}}));
}

TEST_F(TrayTest, PagesWithoutAnAddressOpenNothingAndUnknownCommandsDoNothing) {
  folder.Write("local.ini", "[URL]\nhome=\n");
  hallapp::OnTrayCommand(ID_TRAY_HOME);
  hallapp::OnTrayCommand(ID_TRAY_RECHARGE);
  hallapp::OnTrayCommand(12345);
  // Closing takes effect only when messages are dispatched, so a wrongly posted close would go
  // unnoticed without this line.
  DispatchMainWndMessages();
  EXPECT_TRUE(HasMainWnd());
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TrayTest, PagesAreReadWithTheSettingsLimitOf255Characters) {
  // The desktop's opener stands in for the browser: it writes the address it was given beside itself.
  const std::filesystem::path bin = folder.path() / "bin";
  const std::filesystem::path opened = bin / "opened.txt";
  // The script writes a temporary name and then renames it, so opened.txt never exists half
  // written and the wait below can go by existence alone.
  std::filesystem::permissions(
      folder.Write("bin/xdg-open",
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                   "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened.txt\"\n"),
      std::filesystem::perms::owner_all);
  const std::string previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The test's folder goes first in PATH so that its xdg-open is found before an installed one.
  setenv("PATH", (bin.string() + ":" + previousPath).c_str(), 1);

  // The address is 21 + 300 = 321 characters long, so a read limited to 255 keeps the prefix and
  // 234 of the p's.
  const std::string longAddress = "http://pages.invalid/" + std::string(300, 'p');
  folder.Write("local.ini", "[URL]\nhome=" + longAddress + "\nmoney=" + longAddress + "\n");
  for (int command : {ID_TRAY_HOME, ID_TRAY_RECHARGE}) {
    // Both keys hold the same address, so a file left by the first command would make the second
    // pass without opening anything.
    std::filesystem::remove(opened);
    hallapp::OnTrayCommand(command);
    for (int i = 0; i < 500 && !std::filesystem::exists(opened); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a guard against a slow start
    }
    EXPECT_EQ(platform::testing::TempFolder::Read(opened), longAddress.substr(0, 255)) << command;
  }
  setenv("PATH", previousPath.c_str(), 1);
}

TEST_F(TrayTest, ExitClosesTheWindowAndReturnToLoginToo) {
  for (int command : {ID_TRAY_EXIT, ID_TRAY_RETURN_TO_LOGIN}) {
    // The first pass has closed the window of SetUp, so the second needs a new one.
    if (!HasMainWnd()) {
      ASSERT_EQ(GetMainWnd()->Create(u"title", 640, 480), 1);
    }
    hallapp::GetHallProcess().loginProgram.clear();
    hallapp::OnTrayCommand(command);
    // The command only asks for the close; the window goes away during the dispatch that follows.
    EXPECT_TRUE(HasMainWnd()) << "closed after the command returns";
    DispatchMainWndMessages();
    EXPECT_FALSE(HasMainWnd()) << command;
    EXPECT_EQ(GetApp()->TakeQuitMessage(), 0) << command;
  }
}

}  // namespace
