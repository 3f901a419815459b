// The renderer the engine picks, and both renderers on a real X server (Xvfb under ./run test): each shows
// the script's frame in the window and gives it to Capture and PrintScreen. Skipped without a display.
#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "libs/2dengine/engine_impl.h"
#include "libs/2dengine/renderer_choice.h"
#include "libs/2dengine/test_engine.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace engine_testing;

TEST(RendererChoiceTest, SoftwareRasterisersAreKnownByTheirOpenGLNames) {
  const struct {
    const char* name;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},  // LLVM, yet a card
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 620)", false},
      {"", false},
  };
  for (const auto& test : cases) EXPECT_EQ(vx2d::IsSoftwareRasteriser(test.name), test.software) << test.name;
}

// A display that cannot be reached gives no engine, not a window on SDL's offscreen driver that nobody sees.
TEST(VideoStartTest, AnUnreachableDisplayGivesNoEngine) {
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display != nullptr ? display : "";
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", "127.0.0.1:4093", 1);  // no X server there: nothing listens on loopback port 10093
  vx2d::Engine* engine = vx2d::CreateEngine({});
  EXPECT_EQ(engine, nullptr) << "started on "
                             << (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
  if (engine != nullptr) engine->Release();
  // The display tests after this one in the same process use the real display.
  if (display != nullptr) {
    setenv("DISPLAY", kept.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

TEST(RendererChoiceTest, OnlyTheTwoNamesForceARenderer) {
  EXPECT_EQ(vx2d::ParseRendererSetting("software"), vx2d::RendererKind::kSoftware);
  EXPECT_EQ(vx2d::ParseRendererSetting("accelerated"), vx2d::RendererKind::kAccelerated);
  for (const char* other : {"", "auto", "Software", "gpu", "software "}) {
    EXPECT_EQ(vx2d::ParseRendererSetting(other), std::nullopt) << other;
  }
}

class BothRenderersTest : public EngineTest, public testing::WithParamInterface<const char*> {
 protected:
  void ChooseVideoDriver() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    // X11 itself: SDL would otherwise go on without a word on its offscreen driver when the server cannot
    // be reached.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VX_RENDERER", GetParam(), 1);
  }
  void TearDown() override {
    KeepLoadedLibrariesMapped();
    EngineTest::TearDown();
    unsetenv("VX_RENDERER");
  }
  // The OpenGL driver is unloaded when the window goes; kept until the exit, the blocks it keeps for the life
  // of the process are reported by LeakSanitizer under its name (a suppression of the sanitizer build), not
  // as an unknown module's.
  static void KeepLoadedLibrariesMapped() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
          if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          }
          return 0;
        },
        nullptr);
  }
  vx2d::SdlEngine& Engine() { return *static_cast<vx2d::SdlEngine*>(engine); }

  void Tick() {
    engine->Update(40);
    engine->BeginFrame(0);
    engine->ClearFrame(0);
    engine->RenderFrame();
    engine->EndFrame();
  }
};

// The pixel (x, y) of the window as the X server shows it, 0xRRGGBB.
std::uint32_t ScreenPixel(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0xFFFFFFFF;
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  const std::uint32_t pixel =
      image != nullptr ? static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF : 0;
  if (image != nullptr) XDestroyImage(image);
  XCloseDisplay(display);
  return pixel;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24)
      return false;
  }
  return true;
}

TEST_P(BothRenderersTest, TheWindowCaptureAndPrintScreenShowTheFrameTheScriptDrew) {
  EXPECT_EQ(Engine().SoftwareRenderer(), std::string(GetParam()) == "software");
  AddPack(u"a.vxp", {{"dot.png", EncodeImage(4, 4, 0xFFFFFFFF, true)}});
  Run(R"(dot = VXEngine.CreateSprite('dot.png', 0, 0, 4, 4)
         VXEngine.SetSpriteColor(dot, 0xFFFFFF00)
         function begin_render()
           VXEngine.FillRect(0, 0, 32, 24, 0xFFFF0000)
           VXEngine.FillRect(32, 0, 32, 24, 0xFF00FF00)
           VXEngine.FillRect(0, 24, 32, 24, 0xFF0000FF)
           VXEngine.DrawSprite(dot, 48, 36, 0, 2, 2)
         end)");
  engine->MoveWindow(20, 20);
  engine->WindowCommand(vx2d::WindowCommand::kShow);
  const std::uint64_t before = Engine().PresentedFrames();
  for (int tick = 0; tick < 10; ++tick) {
    engine->PumpEvents();
    Tick();
    SDL_Delay(10);
  }
  EXPECT_LE(Engine().PresentedFrames(), before + 3) << "the same frame again is not presented";
  struct Probe {
    int x, y;
    std::uint32_t rgb;
  };
  const Probe probes[] = {
      {8, 8, 0xFF0000}, {40, 8, 0x00FF00}, {8, 40, 0x0000FF}, {52, 40, 0xFFFF00}, {38, 28, 0x000000}};
  const auto image = engine->Capture(engine->GetWindowRect());
  ASSERT_NE(image, nullptr);
  const unsigned long native = engine->NativeWindow();
  ASSERT_NE(native, 0u) << "the engine's window is no X11 window";  // Xlib would end the process
  for (const Probe& probe : probes) {
    EXPECT_EQ(Rgb(image->At(probe.x, probe.y)), probe.rgb) << probe.x << "," << probe.y;
    EXPECT_EQ(ScreenPixel(native, probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
  }
  engine->PrintScreen();
  std::filesystem::path shot;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "screen")) shot = entry.path();
  SDL_Surface* decoded = IMG_Load(shot.c_str());
  ASSERT_NE(decoded, nullptr) << shot;
  SDL_Surface* pixels = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  ASSERT_EQ(pixels->w, kWidth);
  for (const Probe& probe : probes) {
    const std::uint32_t pixel =
        static_cast<const std::uint32_t*>(pixels->pixels)[probe.y * pixels->pitch / 4 + probe.x];
    EXPECT_TRUE(Near(pixel, probe.rgb)) << probe.x << "," << probe.y << ": " << std::hex << pixel;  // JPEG
  }
  SDL_FreeSurface(pixels);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BothRenderersTest, testing::Values("software", "accelerated"));

}  // namespace
