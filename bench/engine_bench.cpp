// The engine-side cost of one hall frame that draws 200 sprites (SDL's dummy driver, software renderer),
// against the same frame drawn with SDL calls alone; and of a frame equal to the last, which is not drawn.
#include <SDL.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine_frame.h"
#include "libs/2dengine/engine.h"
#include "ratio_main.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 724;
constexpr int kSprites = 200;
constexpr int kSpriteSize = 32;

// A 32 x 32 PNG-like sprite image: an opaque square with a soft edge, made as a BMP with a magenta key.
std::vector<std::uint8_t> SpriteImage() {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kSpriteSize, kSpriteSize, 24, SDL_PIXELFORMAT_RGB24);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 0, 255));
  SDL_Rect inner{4, 4, kSpriteSize - 8, kSpriteSize - 8};
  SDL_FillRect(surface, &inner, SDL_MapRGB(surface->format, 240, 200, 60));
  std::vector<std::uint8_t> bytes(kSpriteSize * kSpriteSize * 4 + 1024);
  SDL_RWops* out = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_SaveBMP_RW(surface, out, 0);
  bytes.resize(static_cast<std::size_t>(SDL_RWtell(out)));
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  return bytes;
}

struct Placement {
  float x, y, rotation, scale;
  std::uint32_t color;
};

std::vector<Placement> Placements() {
  std::vector<Placement> placements;
  for (int i = 0; i < kSprites; ++i) {
    placements.push_back({static_cast<float>((i * 97) % kWidth), static_cast<float>((i * 61) % kHeight),
                          static_cast<float>(i) * 0.05f, 0.5f + static_cast<float>(i % 4) * 0.25f,
                          0xFF000000u | static_cast<std::uint32_t>(i * 0x010203)});
  }
  return placements;
}

// An engine on the dummy driver with one pack holding the sprite image; null when it cannot start.
vx2d::Engine* StartEngine() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  vx2d::EngineConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.opener = [](const std::u16string&) {
    auto pack = std::make_unique<vx2d::MemoryPackSource>();
    pack->Put("spark.bmp", SpriteImage());
    return std::unique_ptr<vx2d::IPackSource>(std::move(pack));
  };
  vx2d::Engine* engine = vx2d::CreateEngine(config);
  if (engine != nullptr && engine->Init(1) && engine->AddPack(u"bench.vxp")) return engine;
  if (engine != nullptr) engine->Release();
  return nullptr;
}

void BM_EngineFrame200Sprites(benchmark::State& state) {
  vx2d::Engine* engine = StartEngine();
  if (engine == nullptr) {
    state.SkipWithError("engine did not start");
    return;
  }
  vx2d::Sprite* sprite = engine->CreateSprite(u"spark.bmp", 0, 0, kSpriteSize, kSpriteSize);
  sprite->SetHotSpot(kSpriteSize / 2.0f, kSpriteSize / 2.0f);
  const std::vector<Placement> placements = Placements();
  float clock = 0;
  float shift = 0;
  for (auto _ : state) {
    shift = 1 - shift;  // every frame differs from the last, so that every frame is drawn
    vxbench::DrawEngineFrame(engine, clock, [&] {
      for (const Placement& p : placements) {
        sprite->SetColor(p.color);
        engine->DrawSprite(sprite, p.x + shift, p.y, p.rotation, p.scale, 0);
      }
    });
  }
  engine->Release();
}
BENCHMARK(BM_EngineFrame200Sprites)->Unit(benchmark::kMicrosecond);

// The same frame every tick, as an idle lobby draws: recorded and compared with the frame on the screen, and
// neither rendered nor presented.
void BM_EngineFrameUnchanged200Sprites(benchmark::State& state) {
  vx2d::Engine* engine = StartEngine();
  if (engine == nullptr) {
    state.SkipWithError("engine did not start");
    return;
  }
  vx2d::Sprite* sprite = engine->CreateSprite(u"spark.bmp", 0, 0, kSpriteSize, kSpriteSize);
  sprite->SetHotSpot(kSpriteSize / 2.0f, kSpriteSize / 2.0f);
  const std::vector<Placement> placements = Placements();
  float clock = 0;
  for (auto _ : state) {
    vxbench::DrawEngineFrame(engine, clock, [&] {
      for (const Placement& p : placements) {
        sprite->SetColor(p.color);
        engine->DrawSprite(sprite, p.x, p.y, p.rotation, p.scale, 0);
      }
    });
  }
  engine->Release();
}
BENCHMARK(BM_EngineFrameUnchanged200Sprites)->Unit(benchmark::kMicrosecond);

lua_State* g_script = nullptr;

bool ScriptBeginRender() {
  lua_getglobal(g_script, "begin_render");
  return lua_pcall(g_script, 0, 0, 0) == 0;
}

// The same frame drawn by a script through the engine's table, as a lobby's lf_BeginRender would.
void BM_ScriptFrame200Sprites(benchmark::State& state) {
  vx2d::Engine* engine = StartEngine();
  if (engine == nullptr) {
    state.SkipWithError("engine did not start");
    return;
  }
  g_script = luaL_newstate();
  engine->RegisterFunctions(g_script);
  engine->SetCallback(kCallbackBeginRender, ScriptBeginRender);
  const int loaded = luaL_dostring(g_script, R"(
    local E = VXEngine
    local sprite = E.CreateSprite('spark.bmp', 0, 0, 32, 32)
    E.SetSpriteHotSpot(sprite, 16, 16)
    local placements = {}
    for i = 0, 199 do
      placements[i + 1] = {(i * 97) % 1024, (i * 61) % 724, i * 0.05, 0.5 + (i % 4) * 0.25,
                           4278190080 + (i * 66051) % 16777216}
    end
    local shift = 0
    function begin_render()
      shift = 1 - shift
      for i = 1, #placements do
        local p = placements[i]
        E.SetSpriteColor(sprite, p[5])
        E.DrawSprite(sprite, p[1] + shift, p[2], p[3], p[4], 0)
      end
    end)");
  if (loaded != 0) {
    state.SkipWithError(lua_tostring(g_script, -1));
    return;
  }
  float clock = 0;
  // The script draws in the begin-render callback.
  for (auto _ : state) vxbench::DrawEngineFrame(engine, clock, [] {});
  engine->Release();
  lua_close(g_script);
}
BENCHMARK(BM_ScriptFrame200Sprites)->Unit(benchmark::kMicrosecond);

// The anchor: the same window, renderer, texture and 200 transformed copies, straight through SDL.
void BM_SdlFrame200Sprites(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_Window* window =
      SDL_CreateWindow("anchor", 0, 0, kWidth, kHeight, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  const std::vector<std::uint8_t> image = SpriteImage();
  SDL_Surface* surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(image.data(), static_cast<int>(image.size())), 1);
  SDL_SetColorKey(surface, SDL_TRUE, SDL_MapRGB(surface->format, 255, 0, 255));
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const std::vector<Placement> placements = Placements();
  const SDL_Rect source{0, 0, kSpriteSize, kSpriteSize};
  float shift = 0;
  for (auto _ : state) {
    shift = 1 - shift;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Placement& p : placements) {
      SDL_SetTextureColorMod(texture, (p.color >> 16) & 0xFF, (p.color >> 8) & 0xFF, p.color & 0xFF);
      SDL_SetTextureAlphaMod(texture, p.color >> 24);
      const float size = kSpriteSize * p.scale;
      const SDL_FPoint centre{size / 2, size / 2};
      const SDL_FRect target{p.x + shift - centre.x, p.y - centre.y, size, size};
      SDL_RenderCopyExF(renderer, texture, &source, &target, p.rotation * 57.29577951308232, &centre,
                        SDL_FLIP_NONE);
    }
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_SdlFrame200Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"BM_EngineFrame200Sprites", "BM_SdlFrame200Sprites", 0.9},
                                 {"BM_ScriptFrame200Sprites", "BM_SdlFrame200Sprites", 0.85}});
}
