#include "libs/2dengine/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <vx/build_settings.h>

#include <cstdlib>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vx2d {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

std::optional<RendererKind> ForcedRenderer() {
  const char* environment = std::getenv("VX_RENDERER");
  return ParseRendererSetting(environment != nullptr ? environment : vx::settings::kRenderer);
}

// Mesa reaches a graphics card through the X server's DRI3 or DRI2 extension; a server with neither (Xvfb,
// Xvnc, X forwarded over the network) can only have OpenGL in software. Other window systems: unknown.
bool DisplayLacksDirectRendering(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  int opcode = 0, event = 0, error = 0;
  return !XQueryExtension(info.info.x11.display, "DRI3", &opcode, &event, &error) &&
         !XQueryExtension(info.info.x11.display, "DRI2", &opcode, &event, &error);
#else
  (void)window;
  return false;
#endif
}

// The OpenGL renderer string of a renderer on OpenGL (its context is current after creation); empty
// otherwise.
std::string OpenGLRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

RendererChoice Software(SDL_Window* window, std::string reason) {
  // The window's surface in the window system's own image (shared memory on X11), not an OpenGL texture that
  // SDL would otherwise put behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  RendererChoice choice;
  choice.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  choice.software = true;
  choice.reason = "software renderer: " + std::move(reason);
  return choice;
}

}  // namespace

std::optional<RendererKind> ParseRendererSetting(std::string_view setting) {
  if (setting == "software") return RendererKind::kSoftware;
  if (setting == "accelerated") return RendererKind::kAccelerated;
  return std::nullopt;
}

bool IsSoftwareRasteriser(std::string_view name) {
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(software) != std::string_view::npos) return true;
  }
  return false;
}

RendererChoice CreateRendererFor(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "dummy") == 0)
    return Software(window, "the dummy video driver");
  const std::optional<RendererKind> forced = ForcedRenderer();
  if (forced == RendererKind::kSoftware) return Software(window, "set by VX_RENDERER");
  if (!forced && DisplayLacksDirectRendering(window)) {
    return Software(window, "the display has no direct rendering, so OpenGL would be a software rasteriser");
  }
  SDL_Renderer* accelerated =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (accelerated == nullptr)
    return Software(window, std::string("no accelerated renderer: ") + SDL_GetError());
  const std::string name = OpenGLRendererName(accelerated);
  if (!forced && IsSoftwareRasteriser(name)) {
    SDL_DestroyRenderer(accelerated);
    return Software(window, "OpenGL is the software rasteriser " + name);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(accelerated, &info);
  RendererChoice choice;
  choice.renderer = accelerated;
  choice.reason = std::string("accelerated renderer: ") + info.name + (name.empty() ? "" : " on " + name) +
                  (forced ? ", set by VX_RENDERER" : "");
  return choice;
}

}  // namespace vx2d
