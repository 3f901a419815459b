// The tray's commands and clicks, on a recording engine.
#include "hall/app/tray.h"

#include <gtest/gtest.h>

#include "hall/app/main_loop.h"
#include "hall/core/app.h"
#include "hall/script/main_wnd.h"
#include "hall/script/recording_engine.h"
#include "hall/script/test_hall_window.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    CJMMainWnd::SetEngineFactory(
        [this](int, int, IEventReceiver*) -> vx2d::Engine* { return new RecordingEngine(log); });
    ASSERT_EQ(GetMainWnd()->Create(u"title", 640, 480), 1);
    log->clear();
  }
  void TearDown() override {
    CloseHallWindowOfTest();
    CJMMainWnd::SetEngineFactory({});
  }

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
  for (const auto& click : clicks) {
    hallapp::OnTrayNotify(click.mouseMessage);
    EXPECT_EQ(TakeCalls(), click.expected) << click.mouseMessage;
  }
  hallapp::OnTrayCommand(ID_TRAY_RESTORE);
  EXPECT_EQ(TakeCalls(),
            (EngineCalls{{"WindowCommand", static_cast<int>(vx2d::WindowCommand::kShowNoActivate)}}));
}

TEST_F(TrayTest, PagesWithoutAnAddressOpenNothingAndUnknownCommandsDoNothing) {
  folder.Write("local.ini", "[URL]\nhome=\n");
  hallapp::OnTrayCommand(ID_TRAY_HOME);
  hallapp::OnTrayCommand(ID_TRAY_RECHARGE);
  hallapp::OnTrayCommand(12345);
  DispatchMainWndMessages();
  EXPECT_TRUE(HasMainWnd());
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TrayTest, ExitClosesTheWindowAndReturnToLoginToo) {
  for (int command : {ID_TRAY_EXIT, ID_TRAY_RETURN_TO_LOGIN}) {
    if (!HasMainWnd()) {
      ASSERT_EQ(GetMainWnd()->Create(u"title", 640, 480), 1);
    }
    hallapp::GetHallProcess().loginProgram.clear();
    hallapp::OnTrayCommand(command);
    EXPECT_TRUE(HasMainWnd()) << "closed after the command returns";
    DispatchMainWndMessages();
    EXPECT_FALSE(HasMainWnd()) << command;
    EXPECT_EQ(GetApp()->TakeQuitMessage(), 0) << command;
  }
}

}  // namespace
