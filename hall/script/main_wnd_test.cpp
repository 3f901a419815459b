/*
 * Runs the hall's main window through creation, frame steps, messages, closing and script reload,
 * with a recording engine in place of the real one. SetUp points the app at a temporary folder and
 * installs an engine factory, so that Create builds the recording engine and its calls land in a
 * log the fixture shares. A test writes its script packs before Create, drains the log with Calls,
 * and then compares what a later step added. Messages enter through the hook the window gave the
 * engine. Window and app are process-wide, so TearDown closes the window for the next test.
 */
#include "hall/script/main_wnd.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include "hall/core/app.h"
#include "hall/net/packet_registry.h"
#include "hall/script/recording_engine.h"
#include "hall/script/test_hall_window.h"
#include "hall/script/test_packs.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

// A guard name of this test process, so that tests running side by side do not meet.
std::u16string ProcessName(const std::string& prefix) {
  // Each char becomes one UTF-16 unit, which is right only for an ASCII prefix; the digits of the
  // process id are ASCII.
  const std::string name = prefix + std::to_string(getpid());
  return std::u16string(name.begin(), name.end());
}

using script_testing::CompileChunk;
using vxtest::WriteStoredPack;

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    // The factory runs inside Create, so a test may still change `initSucceeds` up to that call.
    // It captures the fixture and therefore must not outlive it.
    CJMMainWnd::SetEngineFactory([this](int width, int height, IEventReceiver*) -> vx2d::Engine* {
      size = {width, height};
      engine = new RecordingEngine(log, initSucceeds);
      return engine;
    });
    GetApp()->player.SetText(CVXPlayer::kNickName, 13, u"小明");
  }
  void TearDown() override {
    // The window goes first, while the folder and the log still exist; then the factory, which
    // points into this fixture, is replaced by an empty one.
    CloseHallWindowOfTest();
    CJMMainWnd::SetEngineFactory({});
  }

  // The engine calls since the last look, without the frame callbacks' answers.
  std::vector<std::string> Calls(bool withValues = false) {
    std::vector<std::string> calls;
    for (const auto& record : *log) {
      // Values are cut to whole numbers: SetValue(100, 25) reads "SetValue100=25", and a call
      // noted without a value ends in "=0".
      calls.push_back(withValues ? record.call + "=" + std::to_string(static_cast<int>(record.value))
                                 : record.call);
    }
    // Emptying the log lets a test drop the creation calls with a bare Calls() and look at later
    // ones alone.
    log->clear();
    return calls;
  }

  void WriteHallPacks(const std::string& initScript) {
    // The list names main.lua while the pack holds the compiled main.luac. A failed ASSERT leaves
    // only this helper, so the test is marked failed but runs on.
    ASSERT_TRUE(WriteStoredPack(folder.path() / "hall/Script/script.vxp",
                                {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
                                 {"Hall\\Script\\main.luac", CompileChunk(initScript)}}));
  }

  platform::testing::TempFolder folder;
  // Shared with the engine, so the "Release" record can still be read when the engine has deleted
  // itself.
  std::shared_ptr<std::vector<RecordingEngine::Record>> log =
      std::make_shared<std::vector<RecordingEngine::Record>>();
  // Not owned: set when the factory runs and dangling once the window has released the engine.
  // After a close, look at the log instead.
  RecordingEngine* engine = nullptr;
  bool initSucceeds = true;
  std::pair<int, int> size;
};

TEST_F(MainWndTest, CreationSequenceRunsInItsOrder) {
  WriteHallPacks("l_GameWnd = { lf_InitWindow = function(self) Test.Noop() end }");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 800, 600), 1);
  EXPECT_EQ(size, std::make_pair(800, 600));
  // One pack exists on disk, yet six AddPack calls are expected, because the recording engine
  // notes the call before it tries to open anything. The icons show their widths, 16 and 32, and
  // MoveWindow shows x + y.
  const std::vector<std::string> expected = {
      "SetState6=0",     "SetState4=1",         "SetState3=0",        "SetText27=0",    "SetText29=0",
      "SetCallback14=0", "SetCallback15=0",     "SetCallback16=0",    "SetValue100=25", "SetState5=1",
      "SetState7=1",     "SetSmallIcon=16",     "SetLargeIcon=32",    "MoveWindow=0",   "Init=0",
      "AddPack=0",       "AddPack=0",           "AddPack=0",          "AddPack=0",      "AddPack=0",
      "AddPack=0",       "RegisterFunctions=0", "SetEventReceiver=0", "SetCaption=0"};
  EXPECT_EQ(Calls(true), expected);
  // The caption carries the nickname from SetUp, not the title given to Create.
  EXPECT_EQ(engine->caption(), u"游戏平台，帐号：小明");
  EXPECT_EQ(engine->receiver(), &GetMainWnd()->script()) << "the script window receives the engine's events";
  EXPECT_NE(GetMainWnd()->gameMain(), nullptr);
  EXPECT_TRUE(HasMainWnd());
}

// No pack is written here: Create still succeeds, but no Lua state is made and the engine gets
// neither functions nor a caption.
TEST_F(MainWndTest, WithoutTheScriptListTheWindowStaysEmpty) {
  ASSERT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 1);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetCaption"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RegisterFunctions"), 0);
  EXPECT_EQ(GetMainWnd()->script().State(), nullptr);
}

TEST_F(MainWndTest, AnEngineThatCannotMakeItsWindowMeansNoHallWindow) {
  initSucceeds = false;
  WriteHallPacks("l_GameWnd = {}");
  EXPECT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 0);
  const std::vector<std::string> calls = Calls();
  // Release must be the last call, and `engine` is dangling from here on, so the checks use the
  // log and HasMainWnd only.
  EXPECT_EQ(calls.back(), "Release");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddPack"), 0);
  EXPECT_FALSE(HasMainWnd());
}

TEST_F(MainWndTest, FrameStepUpdatesWithTheTimeSinceCreationThenDraws) {
  WriteHallPacks(
      "l_GameWnd = { lf_FrameUpdate = function() return true end, lf_BeginRender = function() return false "
      "end }");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 1);
  // Drops the creation records, so that index 0 of the log is the first step's Update.
  Calls();
  GetMainWnd()->FrameStep();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  GetMainWnd()->FrameStep();
  // A copy of the raw records, since Calls would cut the times to whole numbers and join them to
  // the names.
  std::vector<RecordingEngine::Record> frames(log->begin(), log->end());
  // One step leaves eight records, so frames[8] is the Update of the second step. Each callback's
  // answer follows the call that triggered it.
  const std::vector<std::string> expected = {"Update",      "callback-true",  "BeginFrame",     "ClearFrame",
                                             "RenderFrame", "callback-false", "callback-false", "EndFrame"};
  std::vector<std::string> first;
  for (std::size_t i = 0; i < expected.size(); ++i) first.push_back(frames[i].call);
  EXPECT_EQ(first, expected) << "a missing lf_EndRender reports false";
  ASSERT_EQ(frames[expected.size()].call, "Update");
  // The value is the time since creation, not since the last tick.
  EXPECT_GE(frames[expected.size()].value, frames[0].value + 120);
}

TEST_F(MainWndTest, CloseDestroysTheWindowPostsQuitAndReleasesTheGuard) {
  CVXApp* app = GetApp();
  // The process id keeps the name apart from other runs; `second` asks for the same name below.
  app->instanceGuardName = ProcessName("main-wnd-test-");
  ASSERT_FALSE(app->IsAlreadyRunning());
  WriteHallPacks("l_GameWnd = {}");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 1);
  Calls();
  // The user's close arrives through the engine's pump and is handled after it.
  engine->hook()(CJMMainWnd::kWindowHandle, {CJMMainWnd::kWmClose, 0, 0});
  // The hook has only queued the close. Destroying the window inside it would delete the engine,
  // and with it the hook that is still running.
  EXPECT_TRUE(HasMainWnd());
  DispatchMainWndMessages();
  EXPECT_FALSE(HasMainWnd());
  EXPECT_EQ(Calls(), std::vector<std::string>{"Release"});
  EXPECT_EQ(app->TakeQuitMessage(), 0);

  CVXApp second;
  second.instanceGuardName = app->instanceGuardName;
  EXPECT_FALSE(second.IsAlreadyRunning()) << "a new instance may start at once";
  // GetMainWnd hands out an object even after the old one is gone, so HasMainWnd has to be asked
  // before it.
  EXPECT_EQ(GetMainWnd()->engine(), nullptr) << "the next object is an empty one";
}

TEST_F(MainWndTest, OtherMessagesGoToTheEngineOnlyWhileItExists) {
  // Before Create there is no engine to pass the message to, and the answer is 0.
  EXPECT_EQ(GetMainWnd()->WindowProc(vx2d::kWmActivate, 1, 0), 0);
  WriteHallPacks("l_GameWnd = {}");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 1);
  Calls();
  // Tray and menu messages are answered with 1 by the window itself; the empty log below shows
  // that the engine does not get them.
  EXPECT_EQ(GetMainWnd()->WindowProc(CJMMainWnd::kWmTrayNotify, 0, 0x201), 1);
  EXPECT_EQ(GetMainWnd()->WindowProc(CJMMainWnd::kWmCommand, 32776, 0), 1);
  EXPECT_TRUE(Calls().empty());
  engine->hook()(CJMMainWnd::kWindowHandle, {vx2d::kWmActivate, 1, 0});
  EXPECT_EQ(Calls(true), std::vector<std::string>{"HandleMessage=6"});
}

}  // namespace

namespace {

// The music's focus rule reads the window's focus from the engine's activate messages.
TEST_F(MainWndTest, FocusFollowsTheActivateMessages) {
  WriteHallPacks("l_GameWnd = {}");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 1024, 724), 1);
  EXPECT_FALSE(GetMainWnd()->HasFocus());
  // `gained` travels as the message's first parameter. The third round shows that focus comes back
  // after a loss.
  for (const auto& [gained, focused] : {std::pair{1u, true}, {0u, false}, {1u, true}}) {
    engine->hook()(CJMMainWnd::kWindowHandle, {vx2d::kWmActivate, gained, 0});
    EXPECT_EQ(GetMainWnd()->HasFocus(), focused) << gained;
  }
  ASSERT_NE(GetMainWnd()->particles(), nullptr) << "the window owns the particles of its scripts";
}

}  // namespace

namespace {

// The script runner's reload starts the scripts afresh: the timers the old scripts started stop, the
// connection they made closes, and neither the events queued for them nor the packets they kept reach the
// new scripts, which hear only of their own run.
TEST_F(MainWndTest, AReloadLeavesNothingOfTheOldRunToTheNewScripts) {
  commlib::testing::LoopbackPeer gameServer;
  // The old run leaves one thing of each kind behind: a timer of 60000 that will not fire during
  // the test, a packet held in a global, an open connection and a queued message.
  WriteHallPacks(
      "l_GameWnd = {} function l_GameWnd:lf_InitWindow() VXGame.StartTimer(7, 60000, 1) kept = "
      "VXPacket.New(5) "
      "VXGame.ConnectServer(4, 1, " +
      std::to_string(gameServer.Port()) + ", '127.0.0.1') VXGame.MainMessage(0, 9, 0, 0, 'old run') end");
  ASSERT_EQ(GetMainWnd()->Create(u"title", 800, 600), 1);
  CVXApp& app = *GetApp();
  const std::unique_ptr<commlib::testing::PeerConnection> game = gameServer.Accept();
  ASSERT_NE(game, nullptr) << "the old scripts connected the game connection";
  PacketRegistry& packets = PacketRegistry::Instance();
  // The baseline already counts the packet the scripts kept, so only a rise above it shows that
  // the server's packet has arrived.
  const std::size_t heldByTheScripts = packets.LiveCount();
  ASSERT_TRUE(game->WritePacket(77));
  // The packet arrives at its own time, so this polls for up to 2000 × 10 ms, about 20 seconds,
  // and stops as soon as the count changes.
  for (int wait = 0; wait < 2000 && packets.LiveCount() == heldByTheScripts; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(packets.LiveCount(), heldByTheScripts) << "the game server's packet is queued";
  const auto scriptTimer = std::pair<std::int32_t, std::int32_t>{7, 1};
  ASSERT_EQ(app.Timers(), std::vector{scriptTimer});

  // The same pack file is replaced before the reload. The new handlers write down every packet and
  // message, so a leftover of the old run would show as an extra entry in `seen`.
  WriteHallPacks(
      "l_GameWnd = {} seen = {} "
      "function l_GameWnd:lf_PacketMessage(command) seen[#seen + 1] = 'packet ' .. command return true end "
      "function l_GameWnd:lf_SystemMessage(p1, code, p3, p4, text) "
      "seen[#seen + 1] = 'message ' .. code .. ' ' .. p3 .. ' ' .. p4 .. text return true end");
  ASSERT_TRUE(GetMainWnd()->ReloadScripts());
  EXPECT_TRUE(app.Timers().empty());
  EXPECT_TRUE(game->WaitForClose()) << "the old scripts' game connection is closed";
  EXPECT_EQ(packets.LiveCount(), 0u) << "the queued packet and the one the old scripts kept are gone";
  AppEvent record;
  while (app.TakeEvent(record)) {
    GetMainWnd()->script().OnMessage(record);
    // A packet stays in the registry until it is deleted by its id, so the loop does this once the
    // script has seen it.
    if (record.kind == kPacketEvent) packets.Delete(record.param1);
  }
  // Only the new run's own: its hall connection, to no server, has failed.
  EXPECT_EQ(ScriptStringList(GetMainWnd()->script().State(), "seen"),
            std::vector<std::string>{"message 4 1 2"});
}

}  // namespace
