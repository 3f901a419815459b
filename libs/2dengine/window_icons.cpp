/*
 * Hands a window its icons by one of two routes. In an X11 build the non-null surfaces are
 * converted and appended to one array, which replaces the window's icon property in a single
 * request. When that build finds another kind of window, or X11 is not built in, SDL is given one
 * surface instead, and with no surface at all nothing changes.
 */
#include "libs/2dengine/window_icons.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <initializer_list>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace vx2d {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// _NET_WM_ICON holds, icon after icon, the width, the height and the 0xAARRGGBB pixels row by row: 32-bit
// values that Xlib passes as longs.
void AppendIcon(std::vector<unsigned long>& property, SDL_Surface* icon) {
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_ARGB8888, 0);
  if (argb == nullptr) return;
  property.push_back(static_cast<unsigned long>(argb->w));
  property.push_back(static_cast<unsigned long>(argb->h));
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond w pixels.
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) property.push_back(row[x]);
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
}

// False when the window is not an X11 one.
bool SetX11Icons(SDL_Window* window, std::initializer_list<SDL_Surface*> icons) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version to learn the struct's layout, so it must be set before
  // the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  std::vector<unsigned long> property;
  for (SDL_Surface* icon : icons) {
    if (icon != nullptr) AppendIcon(property, icon);
  }
  if (property.empty()) return true;
  Display* display = info.info.x11.display;
  // The length counts 32-bit items, not bytes: icons of 16x16 and 32x32 give 2 + 256 + 2 + 1024 =
  // 1284.
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                  static_cast<int>(property.size()));
  XFlush(display);
  return true;
}
#endif

}  // namespace

void ApplyWindowIcons(SDL_Window* window, SDL_Surface* small, SDL_Surface* large) {
  if (window == nullptr) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (SetX11Icons(window, {small, large})) return;
#endif
  if (SDL_Surface* one = large != nullptr ? large : small) SDL_SetWindowIcon(window, one);
}

}  // namespace vx2d
