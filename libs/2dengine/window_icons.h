// The window's icons. On X11 both sizes go into the window's one icon property and the window manager shows
// the size each place wants (the small one in title and task bars, the large one in the window switcher);
// elsewhere SDL keeps a single icon, the large one when there is one.
#pragma once

struct SDL_Surface;
struct SDL_Window;

namespace vx2d {

// Either icon may be null.
void ApplyWindowIcons(SDL_Window* window, SDL_Surface* small, SDL_Surface* large);

}  // namespace vx2d
