/*
 * Checks the UI kit's messages, timers, modal loops and window handling on the headless back end.
 * Small dialogs record what reaches them, and the tests pump the loop and compare the records.
 * Where a call blocks, as RunModal does, the user's part is queued with WhenIdle beforehand and
 * runs from inside the loop. The kit's state lasts for the whole process, so the fixture clears
 * the quit request and box records, and a test that changes other global state puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

constexpr std::uint32_t kCount = ui::kWmUser + 1;
constexpr std::uint32_t kOpenChild = ui::kWmUser + 2;
constexpr std::uint32_t kAnswer = ui::kWmUser + 3;

// The button covers (20, 20) and leaves (150, 80) as bare background, which the drag test depends
// on.
const ui::DialogTemplate kPlain{
    u"plain", {200, 100}, {{1, ui::ControlKind::PushButton, u"OK", {10, 10, 60, 30}, 0}}};

class KitTest : public testing::Test {
 protected:
  void SetUp() override {
    // Succeeds for later tests too, since Start accepts a repeated request for the running kind.
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ui::test::ForgetQuit();
    ui::test::ClearMessageBoxes();
  }
  void TearDown() override { ui::test::ForgetQuit(); }
};

class Recorder : public ui::Dialog {
 public:
  std::atomic<int> counted{0};
  std::vector<std::pair<std::intptr_t, std::intptr_t>> parameters;
  std::vector<int> commands;
  std::vector<int> timers;
  int stopTimer = 0;  // killed by its own third firing

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t w, std::intptr_t l) override {
    if (message != kCount) return -1;
    ++counted;
    parameters.emplace_back(w, l);
    // The sum lets a Send be checked by its result: 5 and 6 must come back as 11.
    return w + l;
  }
  // Packs id and code into one number, so a single comparison checks both: 1016 with code 0 is
  // 1016 << 16.
  void OnCommand(int id, int code) override { commands.push_back(id << 16 | code); }
  void OnTimer(int id) override {
    timers.push_back(id);
    // The firing is recorded before it is counted, so the third one already includes itself.
    if (id == stopTimer && std::count(timers.begin(), timers.end(), id) == 3) KillTimer(id);
  }
};

// Eight threads post 500 messages each to both windows, so 4000 must be accepted and handled and
// 4000 refused.
TEST_F(KitTest, PostsFromManyThreadsReachALiveWindowAndAreDroppedForAGoneOne) {
  Recorder live;
  Recorder gone;
  ASSERT_TRUE(live.Create(kPlain));
  ASSERT_TRUE(gone.Create(kPlain));
  const ui::Handle goneHandle = gone.handle();
  // Destroyed before the threads start, which makes the number of refusals exact.
  gone.Destroy();
  EXPECT_FALSE(ui::IsWindow(goneHandle));

  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::atomic<int> accepted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied, since the loop variable changes while the threads run; the rest
    // is shared by reference and outlives them because of the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (ui::Post(live.handle(), kCount, t, i)) ++accepted;
        if (!ui::Post(goneHandle, kCount, t, i)) ++refused;
      }
    });
  }
  // Nothing is pumped before this, so the queue has to hold the whole batch.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(ui::test::PumpUntilIdle());
  EXPECT_EQ(accepted, kThreads * kEach);
  EXPECT_EQ(refused, kThreads * kEach);
  EXPECT_EQ(live.counted, kThreads * kEach);
  EXPECT_EQ(gone.counted, 0);
}

// The post is accepted while the window lives, but the handle is looked up again at dispatch and
// finds nothing. Later posts are refused, and a Send gives 0 without reaching the handler.
TEST_F(KitTest, MessagesPostedBeforeTheWindowGoesAreDroppedNotDelivered) {
  Recorder dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  const ui::Handle handle = dialog.handle();
  ASSERT_TRUE(ui::Post(handle, kCount, 1, 2));
  dialog.Destroy();
  ui::test::PumpUntilIdle();
  EXPECT_EQ(dialog.counted, 0);
  EXPECT_FALSE(ui::Post(handle, kCount, 1, 2));
  EXPECT_EQ(ui::Send(handle, kCount, 1, 2), 0);
}

TEST_F(KitTest, PostedMessagesKeepTheirOrderAndParameters) {
  Recorder dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  // Does not fit in 32 bits, so a parameter narrowed on its way through the queue would show.
  const std::intptr_t big = static_cast<std::intptr_t>(1) << 40;
  ui::Post(dialog.handle(), kCount, big, -1);
  ui::Post(dialog.handle(), kCount, 3, 4);
  // Takes the path of a real command: it must arrive in OnCommand with id and code split, and not
  // among the recorded parameters.
  ui::Post(dialog.handle(), ui::kWmCommand, ui::MakeCommandParam(1016, 0), 0);
  ui::test::PumpUntilIdle();
  ASSERT_EQ(dialog.parameters.size(), 2u);
  EXPECT_EQ(dialog.parameters[0], std::make_pair(big, std::intptr_t{-1}));
  EXPECT_EQ(dialog.parameters[1], std::make_pair(std::intptr_t{3}, std::intptr_t{4}));
  EXPECT_EQ(dialog.commands, std::vector<int>{1016 << 16});
  EXPECT_EQ(ui::Send(dialog.handle(), kCount, 5, 6), 11);
}

// Destroys its window from inside the handler that the window is still running.
class SelfDestroyer : public ui::Dialog {
 public:
  int handled = 0;

 protected:
  std::intptr_t OnMessage(std::uint32_t, std::intptr_t, std::intptr_t) override {
    ++handled;
    Destroy();
    return 0;
  }
};

TEST_F(KitTest, AWindowMayDestroyItselfInAHandlerAndLaterMessagesAreDropped) {
  SelfDestroyer dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  const ui::Handle handle = dialog.handle();
  // Both messages are queued before the first is handled, so the second is already waiting when
  // its window goes.
  ui::Post(handle, kCount, 0, 0);
  ui::Post(handle, kCount, 0, 0);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(dialog.handled, 1);
  EXPECT_FALSE(ui::IsWindow(handle));
}

// A reused handle would let messages meant for the old window reach the new one.
TEST_F(KitTest, HandlesAreNotReusedRightAway) {
  Recorder first;
  ASSERT_TRUE(first.Create(kPlain));
  const ui::Handle old = first.handle();
  first.Destroy();
  Recorder second;
  ASSERT_TRUE(second.Create(kPlain));
  EXPECT_NE(second.handle(), old);
  EXPECT_NE(second.handle(), ui::kNoWindow);
  // Refused while the object's first window still exists.
  EXPECT_FALSE(second.Create(kPlain)) << "one window per dialog object";
}

TEST_F(KitTest, TimersFireWhilePumpingUntilKilled) {
  Recorder dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  dialog.stopTimer = 2;
  // Both timers run at 5 ms: 2 stops itself at its third firing, while 9 runs until the test kills
  // it.
  dialog.SetTimer(2, 5);
  dialog.SetTimer(9, 5);
  ASSERT_TRUE(
      ui::test::PumpUntil([&] { return std::count(dialog.timers.begin(), dialog.timers.end(), 2) >= 3; }));
  dialog.KillTimer(9);
  // Exactly three, although pumping may go on after the kill: a killed timer must not fire again.
  EXPECT_EQ(std::count(dialog.timers.begin(), dialog.timers.end(), 2), 3);
  const auto fired = dialog.timers.size();
  // With every timer gone the loop sleeps for its whole timeout instead of firing.
  ui::WaitAndPump(30);
  EXPECT_EQ(dialog.timers.size(), fired);
}

// Ends with 42 instead of the button's id, so the tests can tell that EndDialog's value came back
// through RunModal.
class Child : public ui::Dialog {
 protected:
  void OnCommand(int id, int) override {
    if (id == ui::kIdOk) EndDialog(42);
  }
};

// A modeless window that runs a modal child when told to and keeps handling messages meanwhile.
class Parent : public Recorder {
 public:
  int childResult = 0;
  int answersWhileModal = 0;
  bool inputWhileModal = true;
  // Kept as a handle because the dialog object is gone once the handler returns; IsWindow can
  // still be asked about it.
  ui::Handle child = ui::kNoWindow;

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t w, std::intptr_t l) override {
    if (message == kOpenChild) {
      Child dialog;
      // Queued before RunModal, which does not return until the child closes. The action first
      // runs in the modal loop, when the child already has a handle.
      ui::test::WhenIdle([this, &dialog] {
        child = dialog.handle();
        inputWhileModal = ui::test::IsInputEnabled(handle());
        ui::Post(handle(), kAnswer, 0, 0);
        // The click is queued from within the first action, so the loop can deliver kAnswer while
        // the child is still open.
        ui::test::WhenIdle([&dialog] { ui::test::Click(dialog.handle(), ui::kIdOk); });
      });
      childResult = dialog.RunModal(kPlain, handle());
      return 0;
    }
    if (message == kAnswer) {
      // Counts only if the message arrived while the modal child still had its window.
      if (ui::IsWindow(child)) ++answersWhileModal;
      return 0;
    }
    return Recorder::OnMessage(message, w, l);
  }
};

// The owner must lose mouse and keyboard input but not its messages: kAnswer is handled once in
// the child's loop, and input comes back after the child closes with 42.
TEST_F(KitTest, AModalChildRunsInsideAModelessWindowThatStillHandlesPostedMessages) {
  Parent parent;
  ASSERT_TRUE(parent.Create(kPlain));
  ui::Post(parent.handle(), kOpenChild, 0, 0);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(parent.childResult, 42);
  EXPECT_EQ(parent.answersWhileModal, 1);
  EXPECT_FALSE(parent.inputWhileModal) << "the owner takes no input while its modal child runs";
  EXPECT_TRUE(ui::test::IsInputEnabled(parent.handle()));
  EXPECT_FALSE(ui::IsWindow(parent.child));
}

// The owner opens a modal box for every kPopup, even while one is open already.
class PopupOwner : public ui::Dialog {
 public:
  // Points to boxes on the stack of running OnMessage calls, so an entry is valid only until its
  // RunModal returns.
  std::vector<ui::Dialog*> open;
  std::vector<std::string> log;

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t w, std::intptr_t) override {
    if (message != kOpenChild) return 0;
    const std::string name = w == 1 ? "first" : "second";
    Child box;
    open.push_back(&box);
    log.push_back("open " + name);
    const int result = box.RunModal(kPlain, handle());
    // The last entry is this box: a box opened later runs in a nested loop, so it has returned and
    // been removed before this one does.
    open.pop_back();
    log.push_back("closed " + name + " with " + std::to_string(result));
    return 0;
  }
};

// The first box's loop handles the post that opens the second, so the two loops nest. The second
// is closed first, then the first, and the log must show that order.
TEST_F(KitTest, ASecondBoxOpensOnTopOfAnOpenOneAndEachClosesOnItsOwn) {
  PopupOwner owner;
  ASSERT_TRUE(owner.Create(kPlain));
  ui::test::WhenIdle([&] { ui::Post(owner.handle(), kOpenChild, 2, 0); });
  ui::test::WhenIdle([&] {
    // The second box must be open by now, since the next lines index it; a failed ASSERT leaves
    // only this lambda.
    ASSERT_EQ(owner.open.size(), 2u);
    EXPECT_FALSE(ui::test::IsInputEnabled(owner.handle()));
    ui::test::Click(owner.open[1]->handle(), ui::kIdOk);
  });
  ui::test::WhenIdle([&] {
    // Closing one of two boxes must not free the owner; input returns only after both have closed.
    EXPECT_FALSE(ui::test::IsInputEnabled(owner.handle())) << "still under the first box";
    ui::test::Click(owner.open.at(0)->handle(), ui::kIdOk);
  });
  ui::Post(owner.handle(), kOpenChild, 1, 0);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(owner.log, (std::vector<std::string>{"open first", "open second", "closed second with 42",
                                                 "closed first with 42"}));
  EXPECT_TRUE(ui::test::IsInputEnabled(owner.handle()));
}

TEST_F(KitTest, AQuitEndsAModalLoopWithCancel) {
  Child dialog;
  // Runs inside the modal loop, which has to end although nobody closes the dialog.
  ui::test::WhenIdle([] { ui::PostQuit(2); });
  EXPECT_EQ(dialog.RunModal(kPlain), ui::kIdCancel);
  EXPECT_EQ(ui::QuitRequested(), 2);
  // The pending quit shows as false from the pump, and the next RunModal returns Cancel without
  // any scripted user.
  EXPECT_FALSE(ui::PumpPending());
  EXPECT_EQ(dialog.RunModal(kPlain), ui::kIdCancel) << "the quit holds until it is taken back";
  ui::ClearQuit();
  EXPECT_TRUE(ui::PumpPending());
  // With the quit taken back, the same dialog object can run again and gives its normal result.
  ui::test::WhenIdle([&] { ui::test::Click(dialog.handle(), ui::kIdOk); });
  EXPECT_EQ(dialog.RunModal(kPlain), 42);
}

// Covers the three sources of an answer in turn: a queued one, the default for a box without one,
// and a handler.
TEST_F(KitTest, MessageBoxesAreRecordedAndAnswered) {
  Recorder owner;
  ASSERT_TRUE(owner.Create(kPlain));
  ui::test::AnswerNextMessageBox(ui::kIdNo);
  EXPECT_EQ(ui::MessageBox(owner.handle(), u"是否取消更新?", u"用户取消", ui::kMbYesNo | ui::kMbIconQuestion),
            ui::kIdNo);
  EXPECT_EQ(ui::MessageBox(ui::kNoWindow, u"请通过大厅进入游戏!", u"错误", ui::kMbOk), ui::kIdOk);
  bool ownerDisabled = false;
  ui::test::OnNextMessageBox([&](const ui::test::MessageBoxRecord&) {
    // Asked while the box is open, the only time at which the disabled owner can be seen.
    ownerDisabled = !ui::test::IsInputEnabled(owner.handle());
    return ui::kIdYes;
  });
  EXPECT_EQ(ui::MessageBox(owner.handle(), u"q", u"c", ui::kMbYesNo), ui::kIdYes);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(ui::test::IsInputEnabled(owner.handle()));

  const auto boxes = ui::test::MessageBoxes();
  // Records stay in the order the boxes were answered; the size is asserted before they are
  // indexed.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, owner.handle());
  EXPECT_EQ(boxes[0].text, u"是否取消更新?");
  EXPECT_EQ(boxes[0].caption, u"用户取消");
  EXPECT_EQ(boxes[0].flags, ui::kMbYesNo | ui::kMbIconQuestion);
  EXPECT_EQ(boxes[1].owner, ui::kNoWindow);
  EXPECT_EQ(boxes[1].answer, ui::kIdOk);
}

class Closer : public ui::Dialog {
 public:
  std::vector<int> commands;
  bool escapeSeen = false;

 protected:
  void OnCommand(int id, int) override { commands.push_back(id); }
  bool OnKeyDown(int key, int) override {
    if (key == ui::kVkEscape) escapeSeen = true;
    // False leaves the key unhandled, so Escape is seen here and still becomes a Cancel command.
    return false;
  }
};

// Enter presses the default button 1002, and Escape and the close request both turn into Cancel.
// The last Enter adds nothing because the default button is disabled, so three commands remain.
TEST_F(KitTest, KeysAndCloseRequestsBecomeCommandsAsInADialog) {
  const ui::DialogTemplate layout{
      u"keys", {200, 100}, {{1002, ui::ControlKind::PushButton, u"Go", {0, 0, 50, 20}, ui::kStyleDefault}}};
  Closer dialog;
  ASSERT_TRUE(dialog.Create(layout));
  ui::test::PressKey(dialog.handle(), ui::kVkReturn);
  ui::test::PressKey(dialog.handle(), ui::kVkEscape);
  ui::test::Close(dialog.handle());
  dialog.Control(1002).Enable(false);
  ui::test::PressKey(dialog.handle(), ui::kVkReturn);
  EXPECT_EQ(dialog.commands, (std::vector<int>{1002, ui::kIdCancel, ui::kIdCancel}));
  EXPECT_TRUE(dialog.escapeSeen);
}

TEST_F(KitTest, PlacementCentresOnTheWorkAreaAndOverTheOwner) {
  ui::test::SetWorkArea({0, 0, 1000, 800});
  Recorder owner;
  ASSERT_TRUE(owner.Create(kPlain));
  owner.Resize({400, 300});
  owner.CentreOnWorkArea();
  // Half the space left over on either side: (1000 - 400) / 2 = 300 and (800 - 300) / 2 = 250.
  EXPECT_EQ(owner.WindowRect(), ui::Rect::FromSize(300, 250, 400, 300));

  Recorder box;
  ASSERT_TRUE(box.Create(kPlain, owner.handle()));
  box.Resize({100, 50});
  box.CentreOverOwner();
  // Centred on the owner: 300 + (400 - 100) / 2 = 450 and 250 + (300 - 50) / 2 = 375.
  EXPECT_EQ(box.WindowRect(), ui::Rect::FromSize(450, 375, 100, 50));
  // Centring over the owner here would give (-150, -75), so both edges are held at the work area's
  // corner.
  owner.Move({-300, -200});
  box.CentreOverOwner();
  EXPECT_EQ(box.WindowRect().left, 0) << "kept on the work area";
  EXPECT_EQ(box.WindowRect().top, 0);

  box.Minimise();
  EXPECT_TRUE(ui::test::IsMinimised(box.handle()));
  box.Show();
  EXPECT_FALSE(ui::test::IsMinimised(box.handle()));
  auto icon = ui::Image::FromSurface(ui::Surface(16, 16));
  box.SetIcon(icon);
  // Compares pointers: the window must hold the same shared image, not a copy.
  EXPECT_EQ(ui::test::WindowIcon(box.handle()), icon);
  box.SetTitle(u"游戏平台-更新");
  EXPECT_EQ(box.Title(), u"游戏平台-更新");
  // The middle rectangle has equal left and right edges, so it covers nothing and must be left
  // out.
  box.SetShape({{0, 0, 10, 1}, {5, 5, 5, 9}, {2, 1, 8, 2}});
  EXPECT_EQ(ui::test::Shape(box.handle()), (std::vector<ui::Rect>{{0, 0, 10, 1}, {2, 1, 8, 2}}));
  // The back end outlives this test, so its usual work area is put back for the others.
  ui::test::SetWorkArea({0, 0, 1280, 1024});
}

TEST_F(KitTest, ABackgroundPressDragsOnlyWhenAskedAndNotOnAControl) {
  Recorder dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  ui::test::MouseDown(dialog.handle(), {150, 80});
  EXPECT_FALSE(ui::test::LastDragStart(dialog.handle()));
  // The same press did nothing above because dragging by the background is off until it is asked
  // for.
  dialog.SetDragByBackground(true);
  ui::test::MouseDown(dialog.handle(), {20, 20});  // on the button
  // Ends the button press, so the next press starts from a clean state.
  ui::test::MouseUp(dialog.handle(), {20, 20});
  EXPECT_FALSE(ui::test::LastDragStart(dialog.handle()));
  ui::test::MouseDown(dialog.handle(), {150, 80});
  EXPECT_EQ(ui::test::LastDragStart(dialog.handle()), (ui::Point{150, 80}));
}

}  // namespace

// Reads its controls while its window goes, as a dialog that keeps what the user typed does.
class Keeper : public ui::Dialog {
 public:
  std::vector<std::u16string> kept;
  bool stillAWindow = false;

 protected:
  bool OnInitDialog() override {
    Control(1).SetText(u"张三");
    return true;
  }
  void OnCommand(int id, int) override {
    if (id == ui::kIdOk) EndDialog(ui::kIdOk);
  }
  // Runs while the window is going. The handle must still be valid and the edit box must still
  // give its text, which is the last chance to save what was typed.
  void OnDestroy() override {
    stillAWindow = ui::IsWindow(handle());
    kept.push_back(Control(1).Text());
    // A second run of OnDestroy would add another entry to `kept`, and the test expects exactly
    // one.
    Destroy();  // a second request while going changes nothing
  }
};

// Closes the same dialog in three ways, since each has to go through OnDestroy with window and
// controls still in place.
TEST_F(KitTest, ADialogStillHasItsWindowAndControlsWhileItGoes) {
  const ui::DialogTemplate layout{
      u"keeper", {200, 100}, {{1, ui::ControlKind::Edit, u"", {10, 10, 60, 30}, 0}}};
  const struct {
    const char* how;
    std::function<void(Keeper&)> end;
  } endings[] = {
      {"destroyed",
       [&](Keeper& k) {
         ASSERT_TRUE(k.Create(layout));
         k.Destroy();
       }},
      {"modeless ended",
       [&](Keeper& k) {
         ASSERT_TRUE(k.Create(layout));
         k.EndDialog(ui::kIdOk);
       }},
      {"modal ended",
       [&](Keeper& k) {
         // Queued before RunModal blocks. The layout has no button, so Enter itself must arrive as
         // the OK command that ends the dialog.
         ui::test::WhenIdle([&k] { ui::test::PressKey(k.handle(), ui::kVkReturn); });
         EXPECT_EQ(k.RunModal(layout), ui::kIdOk);
       }},
  };
  for (const auto& e : endings) {
    // Names the way of closing in a failure message, because the checks below are shared.
    SCOPED_TRACE(e.how);
    // A new object for each round, so the text kept by one does not count for the next.
    Keeper keeper;
    e.end(keeper);
    EXPECT_EQ(keeper.kept, std::vector<std::u16string>{u"张三"});
    EXPECT_TRUE(keeper.stillAWindow);
    // Once it has gone the dialog must forget its handle, though OnDestroy could still use it.
    EXPECT_EQ(keeper.handle(), ui::kNoWindow);
  }
}
