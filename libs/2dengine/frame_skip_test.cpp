// Frames that show nothing new are neither rendered nor presented, and no change ever hides behind that: each
// case changes one thing on one tick, and that tick's frame reaches the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/2dengine/engine_impl.h"
#include "libs/2dengine/test_engine.h"

namespace {

using namespace engine_testing;

class FrameSkipTest : public EngineTest {
 public:
  vx2d::SdlEngine& Engine() { return *static_cast<vx2d::SdlEngine*>(engine); }

  // One tick's frame step, as the hall window runs it: the host draws (as it draws its particles) after the
  // scripts and the GUI.
  void Tick(const std::function<void()>& hostDraw = nullptr) {
    clock += 40;
    engine->Update(clock);
    engine->BeginFrame(0);
    engine->ClearFrame(0);
    engine->RenderFrame();
    if (hostDraw) hostDraw();
    engine->EndFrame();
  }

  // What the window holds, as 0xFFRRGGBB pixels.
  std::vector<std::uint32_t> WindowPixels() {
    SDL_Surface* surface = SDL_GetWindowSurface(Engine().Window());
    SDL_Surface* converted =
        surface != nullptr ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    std::vector<std::uint32_t> pixels;
    if (converted == nullptr) return pixels;
    for (int y = 0; y < converted->h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const std::uint8_t*>(converted->pixels) + y * converted->pitch);
      for (int x = 0; x < converted->w; ++x) pixels.push_back(row[x] | 0xFF000000u);
    }
    SDL_FreeSurface(converted);
    return pixels;
  }

  std::vector<std::uint32_t> FrameTheScriptDrew() {
    const auto image = engine->Capture(engine->GetWindowRect());
    return image != nullptr ? image->pixels : std::vector<std::uint32_t>{};
  }

  // The window loses its pixels (another window covered it) and the window system says so.
  void CoverAndExpose() {
    SDL_Surface* surface = SDL_GetWindowSurface(Engine().Window());
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  }

  void PushWindowEvent(std::uint8_t type) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(Engine().Window());
    event.window.event = type;
    if (type == SDL_WINDOWEVENT_SIZE_CHANGED) {
      event.window.data1 = kWidth;
      event.window.data2 = kHeight;
    }
    SDL_PushEvent(&event);
    engine->PumpEvents();
  }

  float clock = 0;
};

struct Change {
  const char* what;
  // Draws from the global `step`: 0 before the change, 1 from the tick of the change.
  const char* script;
  // Besides the step, what happens before the tick of the change; null for nothing.
  std::function<void(FrameSkipTest&)> happen;
  // What the host draws after the scripts, from the step; null for nothing.
  std::function<void(vx2d::Engine&, vx2d::Sprite&, int step)> hostDraw = nullptr;
};

TEST_F(FrameSkipTest, EachChangePresentsTheFrameOfItsTick) {
  AddPack(u"a.vxp", {{"dot.png", EncodeImage(2, 2, 0xFFFFFFFF, true)}});
  const Change changes[] = {
      {"a sprite moved by one pixel",
       "function begin_render() VXEngine.DrawSprite(dot, 10 + step, 10, 0, 1, 1) end", nullptr},
      {"a sprite's tint",
       "function begin_render() VXEngine.SetSpriteColor(dot, step == 0 and 0xFFFF0000 or 0xFFFF0001)"
       " VXEngine.DrawSprite(dot, 10, 10, 0, 1, 1) end",
       nullptr},
      {"a colour",
       "function begin_render() VXEngine.FillRect(4, 4, 20, 20, step == 0 and 0xFF2040FF or 0xFF2040FE) end",
       nullptr},
      {"a text",
       "function begin_render() VXEngine.DrawText(step == 0 and 'ab' or 'ac', 2, 2, 16, 0xFFFFFFFF) end",
       nullptr},
      {"an element shown", "function frame_update() VXEngine.ShowElement(label, step == 1) end", nullptr},
      {"the window exposed after being covered",
       "function begin_render() VXEngine.FillRect(4, 4, 20, 20, 0xFF2040FF) end",
       [](FrameSkipTest& test) { test.CoverAndExpose(); }},
      {"the window resized", "function begin_render() VXEngine.FillRect(4, 4, 20, 20, 0xFF2040FF) end",
       [](FrameSkipTest& test) { test.PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED); }},
      {"one sprite of a batch moved by one pixel", "", nullptr,
       [](vx2d::Engine& engine, vx2d::Sprite& sprite, int step) {
         const vx2d::SpriteInstance batch[] = {{10, 10, 0, 1, 0xFFFFFFFF},
                                               {20.0f + static_cast<float>(step), 20, 0.5f, 2, 0xFF00FF00}};
         engine.DrawSprites(&sprite, batch);
       }},
      {"a sprite made additive", "function begin_render() VXEngine.FillRect(0, 0, 30, 30, 0xFF204080) end",
       nullptr,
       [](vx2d::Engine& engine, vx2d::Sprite& sprite, int step) {
         sprite.SetBlend(step == 0 ? vx2d::SpriteBlend::kAlpha : vx2d::SpriteBlend::kAdditive);
         sprite.SetColor(0xFF804020);
         engine.DrawSprite(&sprite, 10, 10, 0, 1, 1);
       }},
  };
  vx2d::Sprite* sprite = engine->CreateSprite(u"dot.png", 0, 0, 2, 2);
  ASSERT_NE(sprite, nullptr);
  Run("dot = VXEngine.CreateSprite('dot.png', 0, 0, 2, 2)"
      " label = VXEngine.CreateLabel(30, 4, 'x', 16, 0xFFFFFFFF) VXEngine.ShowElement(label, false)");
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    int step = 0;
    const auto hostDraw = [&] {
      if (change.hostDraw) change.hostDraw(*engine, *sprite, step);
    };
    Run("step = 0 frame_update = nil begin_render = nil");
    Run(change.script);
    Tick(hostDraw);
    Tick(hostDraw);
    const std::uint64_t before = Engine().PresentedFrames();
    const std::vector<std::uint32_t> shownBefore = WindowPixels();
    Run("step = 1");
    step = 1;
    if (change.happen) change.happen(*this);
    Tick(hostDraw);
    EXPECT_EQ(Engine().PresentedFrames(), before + 1);
    EXPECT_EQ(WindowPixels(), FrameTheScriptDrew()) << "the window shows the frame of the tick of the change";
    if (!change.happen) {
      EXPECT_NE(WindowPixels(), shownBefore);
    }
    Tick(hostDraw);
    EXPECT_EQ(Engine().PresentedFrames(), before + 1) << "the next tick draws the same";
  }
}

TEST_F(FrameSkipTest, TheSameFrameTwicePresentsOnceWhileScriptsGetEveryCallback) {
  Run(R"(updates, begins, ends = 0, 0, 0
         function frame_update() updates = updates + 1 end
         function begin_render() begins = begins + 1 VXEngine.FillRect(0, 0, 10, 10, 0xFF00FF00) end
         function end_render() ends = ends + 1 end)");
  const std::uint64_t before = Engine().PresentedFrames();
  Tick();
  Tick();
  EXPECT_EQ(Engine().PresentedFrames(), before + 1);
  EXPECT_EQ(Number("updates * 10000 + begins * 100 + ends"), 20202);
  // Capture and PrintScreen still give the frame, though the second tick drew no pixels.
  const auto image = engine->Capture(engine->GetWindowRect());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Rgb(image->At(5, 5)), 0x00FF00u);
  EXPECT_EQ(Rgb(image->At(15, 15)), 0u);
}

TEST_F(FrameSkipTest, AMinimisedWindowDrawsNothingAndShowsTheFrameWhenRestored) {
  Run("function begin_render() VXEngine.FillRect(0, 0, 10, 10, 0xFF00FF00) end");
  Tick();
  const std::uint64_t before = Engine().PresentedFrames();
  Message(vx2d::kWmSize, vx2d::kSizeMinimized, 0);
  Run("function begin_render() VXEngine.FillRect(0, 0, 10, 10, 0xFFFF0000) end");
  Tick();
  EXPECT_EQ(Engine().PresentedFrames(), before);
  Message(vx2d::kWmSize, vx2d::kSizeRestored, 0);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  Tick();
  EXPECT_EQ(Engine().PresentedFrames(), before + 1);
  EXPECT_EQ(Rgb(WindowPixels()[5 * kWidth + 5]), 0xFF0000u);
}

// A frame that draws into a canvas changes the canvas: what Capture gives, and what the window shows, hold
// that drawing once, whether the frame was captured while it was drawn or after it, however often.
TEST_F(FrameSkipTest, CapturesShowTheFrameAsShownAndDrawIntoNoCanvasAgain) {
  struct Case {
    const char* what;
    const char* prepare;   // once, into the new canvas, outside the frames
    const char* drawInto;  // each frame, into the canvas, which is then drawn over the frame at (0, 0)
    std::uint32_t red;     // the red of the frame at (2, 2) after one frame's drawing
  };
  const Case cases[] = {
      {"translucent", "", "VXEngine.FillRect(0, 0, 8, 8, 0x80FF0000)", 0x40},
      {"additive", "VXEngine.ClearCanvas(0xFF000000)",
       "VXEngine.SetBlendMode(VXEngine.BLEND_ADD) VXEngine.FillRect(0, 0, 8, 8, 0xFF400000)", 0x40},
  };
  for (const Case& each : cases) {
    for (const bool whileDrawing : {true, false}) {
      SCOPED_TRACE(std::string(each.what) + (whileDrawing ? ", captured while drawn" : ", captured after"));
      Run((std::string("c = VXEngine.CreateCanvas(8, 8) VXEngine.SetCanvas(c) ") + each.prepare +
           " VXEngine.SetCanvas(0)")
              .c_str());
      Run((std::string("function begin_render() VXEngine.SetCanvas(c) ") + each.drawInto +
           " VXEngine.SetCanvas(0) VXEngine.SetBlendMode(0) VXEngine.DrawImage(c, 0, 0) end")
              .c_str());
      std::vector<std::uint32_t> captured;
      Tick([&] {
        if (whileDrawing) captured = FrameTheScriptDrew();
      });
      if (!whileDrawing) captured = FrameTheScriptDrew();
      ASSERT_EQ(captured.size(), static_cast<std::size_t>(kWidth * kHeight));
      EXPECT_NEAR(static_cast<int>(captured[2 * kWidth + 2] >> 16 & 0xFF), static_cast<int>(each.red), 3);
      EXPECT_EQ(WindowPixels(), captured) << "the window shows the frame that was captured";
      EXPECT_EQ(FrameTheScriptDrew(), captured) << "captured again";
      Run("function begin_render() VXEngine.DrawImage(c, 0, 0) end");
      Tick();
      EXPECT_EQ(WindowPixels(), captured) << "the canvas holds one frame's drawing";
      Run("VXEngine.SetCanvas(c) VXEngine.ClearCanvas(0xFF00FF00) VXEngine.SetCanvas(0)");
      EXPECT_EQ(FrameTheScriptDrew(), captured)
          << "drawn into between frames: the window still shows the last";
      Run("VXEngine.FreeImage(c)");
    }
  }
}

// On X11 a window unmapped by the window manager or another program reports hidden and minimised, and once
// mapped again only shown.
TEST_F(FrameSkipTest, AWindowUnmappedAndMappedAgainShowsTheFrame) {
  Run("function begin_render() VXEngine.FillRect(0, 0, 10, 10, 0xFF00FF00) end");
  Tick();
  const std::uint64_t before = Engine().PresentedFrames();
  PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  Run("function begin_render() VXEngine.FillRect(0, 0, 10, 10, 0xFFFF0000) end");
  Tick();
  EXPECT_EQ(Engine().PresentedFrames(), before);
  PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
  Tick();
  EXPECT_EQ(Engine().PresentedFrames(), before + 1);
  EXPECT_EQ(Rgb(WindowPixels()[5 * kWidth + 5]), 0xFF0000u);
}

}  // namespace
