// The hall's main loop: one tick with an empty queue while a script draws 200 sprites, against the same frame
// drawn by the engine from C++; the dispatch of 10,000 queued packet events into lf_PacketMessage, against
// 10,000 plain protected calls of the same Lua function; and the processor time of an idle hall process.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine_frame.h"
#include "hall/app/main_loop.h"
#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/net/packet_registry.h"
#include "hall/script/hall_icon.h"
#include "hall/script/main_wnd.h"
#include "hall/script/test_packs.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "ratio_main.h"

namespace {

constexpr int kSprites = 200;
constexpr int kEvents = 10000;

constexpr char kScript[] = R"(
drawFromScript = true
handled = 0
l_GameWnd = {}
function l_GameWnd:lf_InitWindow()
  dot = VXEngine.CreateSprite('Hall\\Image\\dot.bmp', 0, 0, 32, 32)
  VXEngine.SetSpriteHotSpot(dot, 16, 16)
end
function l_GameWnd:lf_PacketMessage(command, handle)
  handled = handled + 1
  return true
end
function l_GameWnd:lf_FrameUpdate() return true end
shift = 0
function l_GameWnd:lf_BeginRender()
  if drawFromScript then
    shift = 1 - shift
    for i = 0, 199 do
      VXEngine.DrawSprite(dot, (i * 97) % 1024 + shift, (i * 61) % 724, i * 0.05, 0.5 + (i % 4) * 0.25, 0)
    end
  end
  return true
end
)";

// One hall window on SDL's dummy driver for the whole run, with the script above.
class HallFixture {
 public:
  static HallFixture& Get() {
    static HallFixture fixture;
    return fixture;
  }
  hallapp::HallProcess& process() const { return hallapp::GetHallProcess(); }
  lua_State* L() const { return GetMainWnd()->script().State(); }
  void DrawFromScript(bool on) {
    lua_pushboolean(L(), on);
    lua_setglobal(L(), "drawFromScript");
  }

 private:
  HallFixture() {
    // The display's own video driver where there is one (./run bench provides Xvfb), else SDL's dummy driver.
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetAppFolder(folder_.path());
    const std::vector<std::uint8_t> icon = HallIconBmp(32);
    vxtest::WriteStoredPack(folder_.path() / "hall/Image/image.vxp",
                            {{"Hall\\Image\\dot.bmp", std::string(icon.begin(), icon.end())}});
    vxtest::WriteStoredPack(folder_.path() / "hall/Script/script.vxp",
                            {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\bench.lua"},
                             {"Hall\\Script\\bench.luac", script_testing::CompileChunk(kScript)}});
    process().Init();
    if (GetMainWnd()->Create(u"bench", 1024, 724) == 0)
      std::fputs("the hall window cannot be created\n", stderr);
  }
  platform::testing::TempFolder folder_;
};

void BM_TickEmptyQueueScript200Sprites(benchmark::State& state) {
  HallFixture& hall = HallFixture::Get();
  hall.DrawFromScript(true);
  for (auto _ : state) hall.process().Tick();
}

// The same frame with the sprites drawn through the engine object directly: what the script host adds.
void BM_FrameEngine200Sprites(benchmark::State& state) {
  HallFixture& hall = HallFixture::Get();
  hall.DrawFromScript(false);
  vx2d::Engine* engine = GetMainWnd()->engine();
  vx2d::Sprite* dot = engine->CreateSprite(u"Hall\\Image\\dot.bmp", 0, 0, 32, 32);
  dot->SetHotSpot(16, 16);
  float clock = 0;
  float shift = 0;
  for (auto _ : state) {
    shift = 1 - shift;  // as the script's frames, each differs from the last and is drawn
    vxbench::DrawEngineFrame(engine, clock, [&] {
      for (int i = 0; i < kSprites; ++i) {
        engine->DrawSprite(dot, static_cast<float>((i * 97) % 1024) + shift,
                           static_cast<float>((i * 61) % 724), static_cast<float>(i) * 0.05f,
                           0.5f + static_cast<float>(i % 4) * 0.25f, 0);
      }
    });
  }
  engine->DestroySprite(dot);
  hall.DrawFromScript(true);
}

// 10,000 received packets queued as network threads queue them, then drained as the tick drains them.
void BM_DispatchPacketEvents(benchmark::State& state) {
  HallFixture& hall = HallFixture::Get();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kEvents; ++i) {
      const std::int32_t handle = PacketRegistry::Instance().Add(std::make_unique<CVXPacket>(513, 16));
      GetApp()->PostEvent(MakePacketEvent(handle));
    }
    state.ResumeTiming();
    hall.process().DrainQueue();
  }
  state.counters["per_event"] = benchmark::Counter(
      kEvents, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: the same callback called 10,000 times with the same arguments, looked up by name each time.
void BM_CallPacketCallbackDirectly(benchmark::State& state) {
  HallFixture& hall = HallFixture::Get();
  lua_State* L = hall.L();
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      lua_getglobal(L, "l_GameWnd");
      lua_getfield(L, -1, "lf_PacketMessage");
      lua_pushvalue(L, -2);
      lua_pushinteger(L, 513);
      lua_pushinteger(L, i + 1);
      lua_pcall(L, 3, 1, 0);
      lua_settop(L, 0);
    }
  }
}

// The processor time of a whole hallrun process (every thread) while it idles for 250 ticks (10 s) in a
// window of state.range(0) x state.range(1) pixels, headless: 25 ticks a second whose frames, all alike, are
// drawn once; the main loop, the timer queue and the kit. A small window shows that the window's size no
// longer matters.
void BM_IdleMainLoop10s(benchmark::State& state) {
  platform::testing::TempFolder folder;
  vxtest::WriteStoredPack(
      folder.path() / "hall/Script/script.vxp",
      {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\idle.lua"},
       {"Hall\\Script\\idle.luac",
        script_testing::CompileChunk("l_GameWnd = {}\n"
                                     "function l_GameWnd:lf_FrameUpdate() return true end")}});
  core::OptionsRecord options;
  options.nWidth = static_cast<std::int32_t>(state.range(0));
  options.nHeight = static_cast<std::int32_t>(state.range(1));
  vxstore::SaveOptionsTo(folder.path() / "info.db", options);
  // A run of one tick is the start-up and the end, which the 250-tick run is charged only once.
  const auto run = [&folder](const char* ticks, double& wallSeconds) {
    const auto wallBefore = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      execl(HALLRUN_PROGRAM, HALLRUN_PROGRAM, "--headless", "--ticks", ticks, folder.path().c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  };
  double percent = 0;
  for (auto _ : state) {
    double shortWall = 0, longWall = 0;
    const double shortCpu = run("1", shortWall);
    const double longCpu = run("250", longWall);
    percent = 100.0 * (longCpu - shortCpu) / (longWall - shortWall);
  }
  state.counters["core_percent"] = percent;
  std::printf("idle hall, %d x %d window: %.2f%% of a core (goal: under 1%%)\n",
              static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), percent);
}

BENCHMARK(BM_TickEmptyQueueScript200Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEngine200Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchPacketEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPacketCallbackDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMainLoop10s)->Args({1024, 724})->Args({64, 48})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  const int result =
      vxbench::RunWithRatios(argc, argv,
                             {{"BM_TickEmptyQueueScript200Sprites", "BM_FrameEngine200Sprites", 0.8},
                              {"BM_DispatchPacketEvents", "BM_CallPacketCallbackDirectly", 0.5}});
  if (HasMainWnd()) {
    GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
    DispatchMainWndMessages();
  }
  return result;
}
