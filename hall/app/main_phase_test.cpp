// The main phase on the real engine (SDL's dummy video driver): the hall window with a small script pack, the
// event queue drained by the tick, and what the scripts saw.
#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "hall/app/main_loop.h"
#include "hall/app/tray.h"
#include "hall/core/app.h"
#include "hall/login/login_exchange.h"
#include "hall/net/connections.h"
#include "hall/net/packet_registry.h"
#include "hall/script/main_wnd.h"
#include "hall/script/test_hall_window.h"
#include "hall/script/test_packs.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "ui/test_driver.h"
#include "ui/ui.h"

namespace {

using platform::testing::TempFolder;
using script_testing::CompileChunk;
using vxtest::WriteStoredPack;

// The hall's scripts: every callback appends a line to `seen`; `last` keeps the latest engine clock.
constexpr char kMainScript[] = R"(
seen = {}
local function note(text) seen[#seen + 1] = text end
l_GameWnd = {}
function l_GameWnd:lf_InitWindow() note('init') end
function l_GameWnd:lf_SystemMessage(p1, p2, p3, p4, text)
  note('system ' .. p1 .. ' ' .. p2 .. ' ' .. p3 .. ' ' .. p4 .. ' [' .. text .. ']')
  return true
end
function l_GameWnd:lf_PacketMessage(command, handle)
  note('packet ' .. command .. ' ' .. VXPacket.Read(handle, VXPacket.INT32, 0))
  packetHandle = handle
  return true
end
function l_GameWnd:lf_KeyEvent(key, a, b) note('key ' .. key .. ' ' .. b) return true end
function l_GameWnd:lf_FrameUpdate()
  note('frame')
  clock = VXEngine.GetTime()
  if failNextFrame then failNextFrame = nil; frame_script_failed() end
  return true
end
function l_GameWnd:lf_BeginRender()
  VXEngine.FillRect(0, 0, 64, 64, 4278255360)
  VXEngine.DrawText('大厅', 10, 10, 16, 4294967295)
  return true
end
)";

class MainPhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetAppFolder(folder.path());
    app = GetApp();
    app->instanceGuardName.clear();
    ASSERT_EQ(process->Init(), 1);
    login::GetLoginExchange();  // the connections report to it, as in the hall
    app->player.SetText(CVXPlayer::kNickName, 13, u"玩家");
    ASSERT_TRUE(WriteStoredPack(folder.path() / "hall/Script/script.vxp",
                                {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\nextra.ll\r\n"},
                                 {"Hall\\Script\\main.luac", CompileChunk(kMainScript)}}));
    // Missing from the packs: a list on disk, whose plain-source script runs after main.
    folder.Write("extra.ll", "disk.lua\n");
    folder.Write("disk.lua", "fromDisk = 'yes'");
  }
  // The connections outlive the test, their I/O threads the test program's statics: close them while both
  // are there, so that no event of a test's connection (a listener's close) is handled during the exit.
  void TearDown() override {
    CloseHallWindowOfTest();
    CloseAllConnections();
  }

  void OpenWindow() {
    ASSERT_EQ(GetMainWnd()->Create(process->GetTitle(), 320, 240), 1);
    ASSERT_TRUE(HasMainWnd());
    L = GetMainWnd()->script().State();
    ASSERT_NE(L, nullptr);
  }
  // The window, without the reports of its connects to the endpoints this fixture leaves unset.
  void CreateWindow() {
    OpenWindow();
    AppEvent report;
    while (app->TakeEvent(report)) {
    }
  }

  // The lines the scripts noted since the last look.
  std::vector<std::string> Seen() {
    std::vector<std::string> lines = ScriptStringList(L, "seen");
    luaL_dostring(L, "seen = {}");
    return lines;
  }

  double Number(const char* global) {
    lua_getglobal(L, global);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  TempFolder folder;
  CVXApp* app = nullptr;
  hallapp::HallProcess* process = &hallapp::GetHallProcess();
  lua_State* L = nullptr;
};

TEST_F(MainPhaseTest, ScriptListRunsFromThePacksAndFallsBackToDisk) {
  CreateWindow();
  EXPECT_EQ(Seen(), std::vector<std::string>{"init"});
  lua_getglobal(L, "fromDisk");
  EXPECT_STREQ(lua_tostring(L, -1), "yes");
  lua_pop(L, 1);
  // The engine's table opens what scripts need of the standard library, and nothing that reads the disk.
  for (const char* name : {"pairs", "tostring", "pcall"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isfunction(L, -1)) << name;
    lua_pop(L, 1);
  }
  for (const char* name : {"io", "os", "dofile", "loadfile", "require"}) {
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isnil(L, -1)) << name;
    lua_pop(L, 1);
  }
}

TEST_F(MainPhaseTest, ATickDrainsTheQueueBeforeTheFrame) {
  CreateWindow();
  Seen();
  app->PostEvent(MakeMessageEvent(77, 1, 2, 3, "\xC4\xE3\xBA\xC3"));  // ANSI text
  app->PostEvent(MakeMessageEvent(MSG_CONNECTION_STATE, 0, 1, 2));
  auto packet = std::make_unique<CVXPacket>(513, 16);
  packet->AppendUInt32(4660);
  const std::int32_t handle = PacketRegistry::Instance().Add(std::move(packet));
  app->PostEvent(MakePacketEvent(handle));
  AppEvent odd{};
  odd.kind = 9;
  app->PostEvent(odd);
  ASSERT_TRUE(process->Tick());
  EXPECT_EQ(Seen(), (std::vector<std::string>{"system 1 77 2 3 [\xC4\xE3\xBA\xC3]", "system 0 4 1 2 []",
                                              "packet 513 4660", "frame"}));
  EXPECT_EQ(Number("packetHandle"), handle);
  EXPECT_EQ(PacketRegistry::Instance().Find(handle), nullptr) << "deleted after the dispatch";
  EXPECT_FALSE(app->HasEvents());
}

TEST_F(MainPhaseTest, PacketsAreDeletedEvenWithoutAHallWindow) {
  const std::int32_t handle = PacketRegistry::Instance().Add(std::make_unique<CVXPacket>(9, 4));
  app->PostEvent(MakePacketEvent(handle));
  process->PumpLoginPhase();
  EXPECT_EQ(PacketRegistry::Instance().Find(handle), nullptr);
}

TEST_F(MainPhaseTest, QuitEndsTheTickAndLeavesLaterRecordsQueued) {
  CreateWindow();
  Seen();
  app->PostEvent(MakeMessageEvent(MSG_QUIT));
  app->PostEvent(MakeMessageEvent(88));
  EXPECT_FALSE(process->Tick());
  EXPECT_EQ(Seen(), std::vector<std::string>{"system 0 1 0 0 []"}) << "no frame after the quit";
  EXPECT_TRUE(app->HasEvents());
  ASSERT_TRUE(process->Tick());
  EXPECT_EQ(Seen(), (std::vector<std::string>{"system 0 88 0 0 []", "frame"}));
}

TEST_F(MainPhaseTest, ReturnToLoginIsNeverShownAndStartsANewInstance) {
  const auto seenArguments = folder.path() / "arguments";
  const auto program = folder.Write("hall-again", TempFolder::ArgumentRecorder(seenArguments));
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  process->loginProgram = program;
  CreateWindow();
  Seen();
  app->PostEvent(MakeMessageEvent(MSG_RETURN_TO_LOGIN));
  ASSERT_TRUE(process->Tick());
  EXPECT_EQ(Seen(), std::vector<std::string>{"frame"});
  DispatchMainWndMessages();
  EXPECT_FALSE(HasMainWnd()) << "the old window closes";
  EXPECT_EQ(app->TakeQuitMessage(), 0);
  EXPECT_EQ(TempFolder::WaitForFile(seenArguments), "-n\n");
}

TEST_F(MainPhaseTest, TheUpdateValueIsTheTimeSinceTheWindowOpened) {
  CreateWindow();
  ASSERT_TRUE(process->Tick());
  const double first = Number("clock");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(process->Tick());
  EXPECT_GE(Number("clock") - first, 150.0) << "the clock does not restart at every tick";
}

TEST_F(MainPhaseTest, ScriptErrorsInCallbacksGoToTheLog) {
  CreateWindow();
  Seen();
  luaL_dostring(L, "failNextFrame = true");
  ASSERT_TRUE(process->Tick());
  ASSERT_TRUE(process->Tick());
  EXPECT_EQ(Seen(), (std::vector<std::string>{"frame", "frame"})) << "the next frame runs as usual";
  const std::string log = TempFolder::Read(folder.path() / "log.txt");
  EXPECT_NE(log.find("Lua error return function ："), std::string::npos) << log;
  EXPECT_NE(log.find("frame_script_failed"), std::string::npos) << log;
}

// A loopback listener on an ephemeral port.
class Listener {
 public:
  Listener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 4);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(socket_); }
  std::uint16_t port() const { return port_; }
  // Whether a client connected within the limit (a guard, not a measure).
  bool Accepted(int limitMs = 5000) {
    pollfd waiting{socket_, POLLIN, 0};
    if (::poll(&waiting, 1, limitMs) != 1) return false;
    const int client = ::accept(socket_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(MainPhaseTest, TheWindowConnectsTheHallAndPictureServersAfterItsScripts) {
  Listener hall, picture;
  *app->Endpoint(1) = {"127.0.0.1", hall.port()};
  *app->Endpoint(7) = {"127.0.0.1", picture.port()};
  CreateWindow();
  EXPECT_TRUE(hall.Accepted());
  EXPECT_TRUE(picture.Accepted());
}

TEST_F(MainPhaseTest, AnEndpointNeverSetIsReportedAsAFailedConnectAndThePictureObjectIsMade) {
  std::uint16_t closedPort = 0;
  {
    const Listener gone;
    closedPort = gone.port();
  }
  const struct {
    const char* what;
    ServerEndpoint hall;
  } cases[] = {
      {"a port nobody listens on", {"127.0.0.1", closedPort}},
      {"never set", {}},
  };
  // Earlier tests of this process may have left the hall connection open: closed by the client, it reports
  // nothing more.
  GetClientNet().Close();
  for (AppEvent stale; app->TakeEvent(stale);) {
  }
  for (const auto& c : cases) {
    *app->Endpoint(1) = c.hall;
    *app->Endpoint(7) = {};
    OpenWindow();
    ASSERT_TRUE(process->Tick());
    EXPECT_EQ(Seen(), (std::vector<std::string>{"init", "system 0 4 1 2 []", "frame"})) << c.what;
    ASSERT_EQ(luaL_dostring(L, "picture = VXSocket.IsHaveSocket(VXSocket.SOCKET_PIC)"), 0);
    lua_getglobal(L, "picture");
    EXPECT_TRUE(lua_toboolean(L, -1)) << c.what << ": the window made the picture object";
    lua_pop(L, 1);
    CloseHallWindowOfTest();
  }
}

TEST_F(MainPhaseTest, AWindowTheEngineCannotMakeIsExplainedInAMessageBox) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  const struct {
    const char* loggedBefore;    // by earlier work of the process
    const char* loggedByEngine;  // null: the real engine, on a video driver that does not exist
    std::u16string textStart;
  } cases[] = {
      {nullptr, "window creation failed: no display here",
       u"无法打开游戏大厅窗口：window creation failed: no display here"},
      {"an earlier fault", "", u"无法打开游戏大厅窗口。"},
      {nullptr, nullptr, u"无法打开游戏大厅窗口：video start failed: "},
  };
  for (const auto& c : cases) {
    if (c.loggedBefore != nullptr) CVXLogManager::GetSingletonPtr()->LogMessage(c.loggedBefore, LML_CRITICAL);
    if (c.loggedByEngine != nullptr) {
      // An engine that cannot start says why in the log, as the real one does.
      CJMMainWnd::SetEngineFactory([&c](int, int, IEventReceiver*) -> vx2d::Engine* {
        if (*c.loggedByEngine != 0)
          CVXLogManager::GetSingletonPtr()->LogMessage(c.loggedByEngine, LML_CRITICAL);
        return nullptr;
      });
    } else {
      setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    }
    ui::test::ClearMessageBoxes();
    EXPECT_EQ(process->Run(), 0);
    CJMMainWnd::SetEngineFactory({});
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(HasMainWnd());
    const auto boxes = ui::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.starts_with(c.textStart)) << platform::WideToUtf8(boxes[0].text);
    EXPECT_EQ(boxes[0].caption, u"错误");
    EXPECT_EQ(boxes[0].owner, ui::kNoWindow);
  }
}

TEST_F(MainPhaseTest, WithoutTheScriptListNoServerIsConnected) {
  std::filesystem::remove(folder.path() / "hall/Script/script.vxp");
  Listener hall;
  *app->Endpoint(1) = {"127.0.0.1", hall.port()};
  ASSERT_EQ(GetMainWnd()->Create(process->GetTitle(), 320, 240), 1) << "the window exists without scripts";
  EXPECT_EQ(GetMainWnd()->script().State(), nullptr);
  EXPECT_FALSE(hall.Accepted(200));
}

std::uint32_t HallWindowId() {
  for (std::uint32_t id = 1; id < 10000; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) return id;
  }
  return 0;
}

SDL_Event Key(std::uint32_t type, SDL_Scancode scancode, std::uint32_t windowId) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = windowId;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  return event;
}

TEST_F(MainPhaseTest, PrintScreenNeverReachesTheKeyCallback) {
  CreateWindow();
  ASSERT_TRUE(process->Tick());  // a frame to take
  Seen();
  const std::uint32_t window = HallWindowId();
  ASSERT_NE(window, 0u);
  SDL_Event events[] = {Key(SDL_KEYDOWN, SDL_SCANCODE_A, window), Key(SDL_KEYUP, SDL_SCANCODE_A, window),
                        Key(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, window),
                        Key(SDL_KEYUP, SDL_SCANCODE_PRINTSCREEN, window)};
  for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1);
  GetMainWnd()->engine()->PumpEvents();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"key 65 1", "key 65 0", "key 44 1"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "screen")) << "the release took a screenshot";
}

TEST_F(MainPhaseTest, RunEndsOnQuitAndShutdownClosesTheWindow) {
  app->PostEvent(MakeMessageEvent(MSG_QUIT));
  EXPECT_EQ(process->Run(), 0);
  EXPECT_TRUE(HasMainWnd());
  EXPECT_EQ(app->Timers(), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                               {TIMER_RESERVED, TIMER_RESERVED}, {TIMER_KEEPALIVE, TIMER_KEEPALIVE}}));
  process->Shutdown();
  EXPECT_FALSE(HasMainWnd());
}

// Keeps the id of the first window SDL reports an event of; runs on the thread that makes the event.
int RecordWindow(void* window, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) {
    std::uint32_t none = 0;
    static_cast<std::atomic<std::uint32_t>*>(window)->compare_exchange_strong(none, event->window.windowID);
  }
  return 1;
}

TEST_F(MainPhaseTest, ClosingTheWindowEndsRun) {
  // The user closes the window once it is there. SDL's window functions belong to the main thread, so the
  // user's thread learns the window from the window's own events there; pushing an event is safe anywhere.
  std::atomic<std::uint32_t> window{0};
  SDL_AddEventWatch(RecordWindow, &window);
  std::thread user([&window] {
    for (int i = 0; i < 4000 && window.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = window.load();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
  });
  EXPECT_EQ(process->Run(), 1);
  user.join();
  SDL_DelEventWatch(RecordWindow, &window);
  EXPECT_FALSE(HasMainWnd());
}

TEST_F(MainPhaseTest, TrayMenuAndItsExitCommand) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  CreateWindow();
  const HallTray tray(process->GetTitle());
  std::vector<int> commands;
  for (const ui::MenuItem& item : ui::test::TrayMenu()) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<int>{ID_TRAY_HOME, ID_TRAY_RECHARGE, 0, ID_TRAY_RESTORE,
                                        ID_TRAY_RETURN_TO_LOGIN, ID_TRAY_EXIT}));
  ui::test::ChooseTrayItem(ID_TRAY_HOME);  // no address in local.ini: nothing opens
  ui::PumpPending();
  EXPECT_TRUE(HasMainWnd());
  ui::test::ChooseTrayItem(ID_TRAY_EXIT);
  ui::PumpPending();
  DispatchMainWndMessages();
  EXPECT_FALSE(HasMainWnd());
  EXPECT_EQ(app->TakeQuitMessage(), 0);
}

}  // namespace
