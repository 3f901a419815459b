// The login phase's loop and its pass over the event queue, with a dialog on the window kit's headless back
// end.
#include "hall/app/login_phase.h"

#include <gtest/gtest.h>

#include "hall/app/main_loop.h"
#include "hall/app/startup.h"
#include "hall/core/app.h"
#include "hall/login/login_messages.h"
#include "hall/login/main_dlg.h"
#include "hall/net/packet_registry.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "ui/test_driver.h"
#include "ui/ui.h"

namespace {

// A login dialog that answers the busy question as the test says and counts the questions.
class FakeLoginDialog : public ui::Dialog {
 public:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override {
    if (message == WM_LOGIN_GET_STATE) {
      ++questions;
      *reinterpret_cast<int*>(wParam) = busy ? 1 : 0;
      return 0;
    }
    return ui::Dialog::OnMessage(message, wParam, lParam);
  }
  bool busy = false;
  int questions = 0;
};

class LoginPhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    // A quit can outlive the test that posted it; left in place, it would keep RunLoginPhase from
    // entering its loop.
    ui::test::ForgetQuit();
    app = GetApp();
    // Init makes the frame clock that RunLoginPhase waits on, so it has to come before the loop
    // runs.
    ASSERT_EQ(process->Init(), 1);
    ASSERT_TRUE(dialog.Create(ui::DialogTemplate{u"login", {300, 200}, {}, false}));
    app->loginDialog = dialog.handle();
  }
  // The application object outlives the fixture, so the handle is withdrawn while the dialog still
  // exists; members are destroyed after TearDown.
  void TearDown() override { app->loginDialog = ui::kNoWindow; }

  platform::testing::TempFolder folder;
  CVXApp* app = nullptr;
  hallapp::HallProcess* process = &hallapp::GetHallProcess();
  FakeLoginDialog dialog;
};

// The queue goes from connected, 77 to 77, connected when the busy answer puts the record back.
// The pass must return there: going on would take the same record again and never empty the queue.
TEST_F(LoginPhaseTest, ABusyDialogHasTheConnectedMessageQueuedAgain) {
  dialog.busy = true;
  app->PostEvent(MakeMessageEvent(MSG_LOGIN_CONNECTED));
  app->PostEvent(MakeMessageEvent(77));
  process->PumpLoginPhase();
  EXPECT_EQ(dialog.questions, 1);
  // The pass ended at the re-queued record: the later one comes first now, then the re-queued one.
  AppEvent record;
  ASSERT_TRUE(app->TakeEvent(record));
  EXPECT_EQ(record.param2, 77);
  // Goes in behind the connected record, so the second pass asks its question first and then takes
  // 77 as well, leaving the queue empty.
  app->PostEvent(record);
  dialog.busy = false;
  process->PumpLoginPhase();
  EXPECT_EQ(dialog.questions, 2);
  EXPECT_FALSE(app->HasEvents()) << "dropped once the dialog is not busy";
}

TEST_F(LoginPhaseTest, QuitEndsThePassAndTheLoop) {
  app->PostEvent(MakeMessageEvent(MSG_QUIT));
  // Stands behind the quit, so its presence afterwards shows that the pass took nothing past the
  // quit.
  app->PostEvent(MakeMessageEvent(78));
  process->PumpLoginPhase();
  EXPECT_TRUE(ui::QuitRequested().has_value()) << "the dialog's loop is asked to end";
  EXPECT_TRUE(app->HasEvents()) << "the pass ended at the quit";
}

TEST_F(LoginPhaseTest, TheLoopRunsTheDialogUntilItPostsTheQuit) {
  int made = 0;
  // The lambda refers to the local counter, so the factory is cleared again before the test
  // returns.
  SetLoginDialogFactory([&made](int) -> std::unique_ptr<ui::Dialog> {
    ++made;
    auto login = std::make_unique<FakeLoginDialog>();
    if (!login->Create(ui::DialogTemplate{u"login", {300, 200}, {}, false})) return nullptr;
    return login;
  });
  // RunLoginPhase blocks until a quit, so both records are queued beforehand. The packet goes
  // first because the pass stops at the quit and would leave it undeleted.
  const std::int32_t packet = PacketRegistry::Instance().Add(std::make_unique<CVXPacket>(1, 4));
  app->PostEvent(MakePacketEvent(packet));
  // The dialog closes as the login succeeds: the hall is to open.
  app->PostEvent(MakeMessageEvent(MSG_QUIT));
  EXPECT_TRUE(process->RunLoginPhase(1));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(app->loginDialog.load(), ui::kNoWindow) << "the handle is no longer published";
  EXPECT_EQ(PacketRegistry::Instance().Find(packet), nullptr) << "a packet without a hall window is deleted";
  SetLoginDialogFactory({});
  EXPECT_FALSE(process->RunLoginPhase(1)) << "no dialog to show";
}

}  // namespace

namespace {

TEST(LoginDialogFactory, MakesTheLoginDialogWithTheHallsIconInTheShowState) {
  platform::testing::TempFolder folder;
  platform::SetAppFolder(folder.path());
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  ui::test::ForgetQuit();
  const struct {
    int showCommand;
    bool minimised;
  } cases[] = {{1, false}, {2, true}, {6, true}, {7, true}, {5, false}};
  for (const auto& c : cases) {
    std::unique_ptr<ui::Dialog> dialog = MakeLoginDialog(c.showCommand);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(ui::test::IsVisible(dialog->handle())) << c.showCommand;
    EXPECT_EQ(ui::test::IsMinimised(dialog->handle()), c.minimised) << c.showCommand;
    const std::shared_ptr<const ui::Image> icon = ui::test::WindowIcon(dialog->handle());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width(), 32);
    EXPECT_EQ(dialog->Control(kLoginAccountBox).Limit(), 12) << "the real login dialog";
    // Nothing in this test stores the handle, so MakeLoginDialog must have published it, anew for
    // each show state.
    EXPECT_EQ(GetApp()->loginDialog.load(), dialog->handle());
  }
  // No fixture clears the handle here, and the last dialog is already destroyed at this point.
  GetApp()->loginDialog = ui::kNoWindow;
}

}  // namespace
