// The engine's test fixture: an engine of kWidth x kHeight (on SDL's dummy video driver unless a fixture
// picks another) whose Lua state has VXEngine and the three frame callbacks as the globals frame_update,
// begin_render and end_render; images encoded in memory; the engine's events recorded.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/2dengine/engine.h"
#include "libs/2dengine/input.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace engine_testing {

using vx2d::MemoryPackSource;

inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;

// Encodes a w x h image of one colour. BMP has no alpha channel; PNG keeps it.
inline std::vector<std::uint8_t> EncodeImage(int w, int h, std::uint32_t argb, bool png,
                                             std::uint32_t firstPixel = 0) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(surface, nullptr, argb);
  if (firstPixel != 0) static_cast<std::uint32_t*>(surface->pixels)[0] = firstPixel;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w * h * 4 + 4096));
  SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  if (png) {
    IMG_SavePNG_RW(surface, out, 0);
  } else {
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    SDL_SaveBMP_RW(rgb, out, 0);
    SDL_FreeSurface(rgb);
  }
  buffer.resize(static_cast<std::size_t>(SDL_RWtell(out)));
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  return buffer;
}

struct Recorded {
  std::int32_t type;
  std::int32_t code;
  float x, y, third;
  std::int32_t sender;
  EngineEvent::Key key;
};

class RecordingReceiver : public IEventReceiver {
 public:
  bool OnEvent(const EngineEvent& event) override {
    Recorded recorded{};
    recorded.type = event.type;
    switch (event.type) {
      case kEngineEventGui:
        recorded.code = event.gui.code;
        recorded.sender = event.gui.sender != nullptr ? event.gui.sender->Id() : 0;
        break;
      case kEngineEventMouse:
        recorded.code = event.mouse.code;
        recorded.x = event.mouse.x;
        recorded.y = event.mouse.y;
        recorded.third = event.mouse.third;
        break;
      case kEngineEventKey:
        recorded.code = event.key.keyCode;
        recorded.key = event.key;
        break;
    }
    events.push_back(recorded);
    return answer;
  }
  std::vector<Recorded> events;
  bool answer = true;
};

inline lua_State* g_state = nullptr;

inline bool RunGlobal(const char* name) {
  lua_getglobal(g_state, name);
  if (!lua_isfunction(g_state, -1)) {
    lua_pop(g_state, 1);
    return false;
  }
  lua_pcall(g_state, 0, 0, 0);
  return true;
}
inline bool BeginRender() {
  return RunGlobal("begin_render");
}
inline bool EndRender() {
  return RunGlobal("end_render");
}
inline bool FrameUpdate() {
  return RunGlobal("frame_update");
}

class EngineTest : public ::testing::Test {
 protected:
  // Where the engine draws: SDL's dummy driver with the software renderer. A fixture that draws on the
  // display picks its driver (and may skip) here instead.
  virtual void ChooseVideoDriver() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  void SetUp() override {
    ChooseVideoDriver();
    if (IsSkipped()) return;
    platform::SetAppFolder(folder.path());
    vx2d::EngineConfig config;
    config.width = width;
    config.height = height;
    config.owner = &receiver;
    config.opener = [this](const std::u16string& path) -> std::unique_ptr<vx2d::IPackSource> {
      auto found = packs.find(path);
      if (found == packs.end()) return nullptr;
      auto pack = std::move(found->second);
      packs.erase(found);
      return pack;
    };
    engine = vx2d::CreateEngine(config);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->Init(77));
    L = luaL_newstate();
    g_state = L;
    engine->RegisterFunctions(L);
    engine->SetCallback(kCallbackBeginRender, BeginRender);
    engine->SetCallback(kCallbackEndRender, EndRender);
    engine->SetCallback(kCallbackFrameUpdate, FrameUpdate);
  }
  void TearDown() override {
    if (engine != nullptr) engine->Release();
    if (L != nullptr) lua_close(L);
    g_state = nullptr;
  }

  // Adds a pack of entries named as given.
  void AddPack(const std::u16string& path,
               std::initializer_list<std::pair<std::string, std::vector<std::uint8_t>>> entries) {
    auto pack = std::make_unique<MemoryPackSource>();
    for (const auto& [name, bytes] : entries) pack->Put(name, bytes);
    packs[path] = std::move(pack);
    ASSERT_TRUE(engine->AddPack(path));
  }

  void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
  double Number(const char* expression) {
    const std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(L, chunk.c_str()) != 0) return -999;
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  // One whole frame as the hall draws it; returns the pixels.
  std::unique_ptr<vx2d::CapturedImage> Frame() {
    engine->Update(40);
    engine->BeginFrame(0);
    engine->ClearFrame(0);
    engine->RenderFrame();
    auto image = engine->Capture(engine->GetWindowRect());
    engine->EndFrame();
    return image;
  }

  bool Message(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::intptr_t result = -1;
    return engine->HandleMessage(77, message, wParam, lParam, &result);
  }
  bool Pointer(std::uint32_t message, int x, int y) { return Message(message, 0, vx2d::PackPoint(x, y)); }
  bool Key(std::uint32_t message, std::uint16_t virtualKey) {
    EngineEvent::Key key{};
    key.keyCode = virtualKey;
    key.pressed = message == vx2d::kWmKeyDown;
    return Message(message, virtualKey, vx2d::PackKey(key));
  }

  // The window's size; a derived fixture may set another in its constructor.
  int width = kWidth;
  int height = kHeight;
  platform::testing::TempFolder folder;
  RecordingReceiver receiver;
  std::map<std::u16string, std::unique_ptr<MemoryPackSource>> packs;
  vx2d::Engine* engine = nullptr;
  lua_State* L = nullptr;
};

inline std::uint32_t Rgb(std::uint32_t pixel) {
  return pixel & 0x00FFFFFF;
}

}  // namespace engine_testing
