// Textured triangles drawn by the engine itself on a 32-bit surface (the window's, under SDL's software
// renderer): SDL draws a tinted, blended triangle pixel by pixel through its general blitter, several times
// slower than this loop, and particle systems are thousands of them a frame. What is drawn follows SDL's
// rules: texels by nearest pixel, the vertices' colour tinting the texture, alpha or additive blending
// with SDL's integer arithmetic, pixels whose centres lie inside the triangle (shared edges drawn
// once).
#pragma once

#include <span>

#include "libs/2dengine/draw_list.h"

struct SDL_Surface;
struct SDL_Rect;

namespace vx2d {

// Whether DrawTexturedTriangles can draw these on the target: 32-bit surfaces of the same byte order, an
// ARGB8888 texture, one colour per triangle and a blend it knows.
bool CanDrawTexturedTriangles(const SDL_Surface& target, const SDL_Surface& texture,
                              std::span<const DrawList::Vertex> vertices, std::span<const int> indices,
                              DrawCommand::Blend blend);

// Draws the triangles (`indices` three a triangle, into `vertices`, whose u and v run 0..1 over the texture)
// inside `clip` of the target.
void DrawTexturedTriangles(SDL_Surface& target, const SDL_Rect& clip, const SDL_Surface& texture,
                           std::span<const DrawList::Vertex> vertices, std::span<const int> indices,
                           DrawCommand::Blend blend);

}  // namespace vx2d
