// Which SDL renderer the engine draws with on this machine.
//
// Where OpenGL can only be a software rasteriser (llvmpipe on Xvfb, on machines and virtual machines without
// a graphics driver), SDL's own software renderer drawing straight into the window's surface costs a fraction
// of OpenGL's: the rasteriser's threads, a texture upload and a copy per frame. With a graphics card the
// accelerated renderer draws into the window's back buffer. The build setting VX_RENDERER, or the environment
// variable of the same name (which wins), forces "software" or "accelerated".
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;

namespace vx2d {

enum class RendererKind { kSoftware, kAccelerated };

// "software" or "accelerated" forces that renderer; anything else (or nothing) lets the machine decide.
std::optional<RendererKind> ParseRendererSetting(std::string_view setting);

// True when an OpenGL renderer string names a software rasteriser (llvmpipe, softpipe, swrast ...).
bool IsSoftwareRasteriser(std::string_view openGLRenderer);

struct RendererChoice {
  SDL_Renderer* renderer = nullptr;  // null when none could be made
  bool software = false;
  std::string reason;  // for the engine log
};

// Makes the renderer of a new window: software on the dummy driver, as forced by the settings, or as the
// machine suits.
RendererChoice CreateRendererFor(SDL_Window* window);

}  // namespace vx2d
