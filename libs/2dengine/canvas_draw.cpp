// The canvas's draw state and everything it draws but text: rectangles, images, sprites and shapes. Every
// draw goes through the current transform, clip and blend mode; axis-aligned draws use SDL's rectangle
// copies, turned ones SDL's triangle geometry.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/log_manager.h"

namespace vx2d {
namespace {

// Rotations come in radians, but the copy commands carry degrees, as SDL's turned copies want
// them; DrawTransformed converts with this.
constexpr double kDegreesPerRadian = 57.29577951308232;
// FillPolygon refuses a longer outline as a whole instead of cutting it short.
constexpr std::size_t kMaxPolygonPoints = 4096;

// Alpha sits in the top byte and blue in the lowest; each cast keeps just the low eight bits of
// the shifted value. 0x80FF0000 gives r 255, g 0, b 0, a 128.
SDL_Color ColorOf(std::uint32_t argb) {
  return SDL_Color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                   static_cast<Uint8>(argb >> 24)};
}

// More segments for larger circles, so the rim stays round: radius 10 gives 7 + 12 = 19, radius
// 100 gives 87, and from about 326 on the cap of 256 holds.
int CircleSegments(float radius) {
  return std::clamp(static_cast<int>(radius * 0.75f) + 12, 12, 256);
}

}  // namespace

// The result applies inner first and this transform second, so the order matters. Translate by 10,
// then Scale by 2 takes x = 5 to 2 * 5 + 10 = 20; Scale first gives e = 2 * 10 and takes it to 30.
Transform Transform::Times(const Transform& inner) const {
  Transform out;
  out.a = a * inner.a + c * inner.b;
  out.b = b * inner.a + d * inner.b;
  out.c = a * inner.c + c * inner.d;
  out.d = b * inner.c + d * inner.d;
  out.e = a * inner.e + c * inner.f + e;
  out.f = b * inner.e + d * inner.f + f;
  return out;
}

// --- draw state ---

bool Canvas::PushTransform() {
  // A refused push saves nothing, so the caller must not pop for it: that pop would take the level
  // below.
  if (state_.transforms.size() >= kMaxStackDepth) return false;
  state_.transforms.push_back(state_.transform);
  return true;
}

// Whatever was done to the transform since the matching push is dropped. With nothing pushed the
// current transform stays as it is.
bool Canvas::PopTransform() {
  if (state_.transforms.empty()) return false;
  state_.transform = state_.transforms.back();
  state_.transforms.pop_back();
  return true;
}

// Multiplied on the inner side, so the step is measured in the coordinates in force: after
// Scale(2, 2), Translate(10, 0) moves later drawing by 20 pixels.
void Canvas::Translate(float x, float y) {
  state_.transform = state_.transform.Times(Transform{1, 0, 0, 1, x, y});
}

void Canvas::Scale(float x, float y) {
  state_.transform = state_.transform.Times(Transform{x, 0, 0, y, 0, 0});
}

// With y pointing down, a positive angle turns clockwise: a quarter turn takes (1, 0) to (0, 1),
// which is straight below the origin.
void Canvas::Rotate(float radians) {
  const float cosine = std::cos(radians), sine = std::sin(radians);
  state_.transform = state_.transform.Times(Transform{cosine, sine, -sine, cosine, 0, 0});
}

// Leaves the pushed transforms alone, so a later PopTransform still returns to the saved one.
// Clips do not move either, since they are held in the target's pixels.
void Canvas::ResetTransform() {
  state_.transform = Transform{};
}

// Each entry is stored in the target's pixels and already cut down to the one below it, so the top
// entry alone is the clip in force, and later transform changes do not shift it.
bool Canvas::PushClip(const CVXRect& rect) {
  if (state_.clips.size() >= kMaxStackDepth) return false;
  const Transform& t = state_.transform;
  CVXRect box;
  box.Clear();
  // All four corners are needed because the transform may turn the rectangle; the clip is then the
  // upright box around it. A 10 by 10 square at the origin, turned by 45 degrees, spans x -7.07 to
  // 7.07 and y 0 to 14.14, rounded to -7 to 7 and 0 to 14.
  for (const auto& [x, y] : {std::pair{rect.left, rect.top}, std::pair{rect.right, rect.top},
                             std::pair{rect.right, rect.bottom}, std::pair{rect.left, rect.bottom}}) {
    box.Encapsulate(t.X(x, y), t.Y(x, y));
  }
  // The edges are rounded, not the size, so two clips that share an edge at 10.4 both get 10 there
  // and neither overlap nor leave a gap.
  box = CVXRect(std::round(box.left), std::round(box.top), std::round(box.right), std::round(box.bottom));
  if (!state_.clips.empty()) {
    const CVXRect& below = state_.clips.back();
    box = CVXRect(std::max(box.left, below.left), std::max(box.top, below.top),
                  std::min(box.right, below.right), std::min(box.bottom, below.bottom));
  }
  // Clips that do not meet would come out with a negative size. A box from 50 to 100 over one from
  // 0 to 40 gives left 50 and right 40; right becomes 50, and the width of 0 makes ClippedAway
  // answer true.
  if (box.right < box.left) box.right = box.left;
  if (box.bottom < box.top) box.bottom = box.top;
  state_.clips.push_back(box);
  ApplyClip();
  return true;
}

// Nothing has to be worked out again: the entry below was already cut to its own predecessors when
// it was pushed.
bool Canvas::PopClip() {
  if (state_.clips.empty()) return false;
  state_.clips.pop_back();
  ApplyClip();
  return true;
}

// The comparison is negated so that a size that is not a number also counts as clipped away.
// Without any clip nothing is.
bool Canvas::ClippedAway() const {
  if (state_.clips.empty()) return false;
  const CVXRect& clip = state_.clips.back();
  return !(clip.GetWidth() >= 1 && clip.GetHeight() >= 1);
}

// Brings the draw list in line with the clip stack. It has to run after each change of the stack
// or the target, and adds a command only if the clip differs from the last one recorded.
void Canvas::ApplyClip() {
  // An empty clip draws nothing (ClippedAway): the list keeps the last clip, which nothing is drawn through.
  if (ClippedAway()) return;
  // Left empty it means no clip at all, which is not the same as a clip of size zero; that case
  // has returned above.
  std::optional<std::array<int, 4>> wanted;
  if (!state_.clips.empty()) {
    const CVXRect& clip = state_.clips.back();
    wanted = std::array<int, 4>{ToPixel(clip.left), ToPixel(clip.top), ToPixel(clip.GetWidth()),
                                ToPixel(clip.GetHeight())};
  }
  // Pushing an empty clip and popping it again records nothing, because the clip below still
  // equals the recorded one.
  if (wanted == recordedClip_) return;
  DrawCommand command;
  command.kind = wanted ? DrawCommand::Kind::kClip : DrawCommand::Kind::kNoClip;
  if (wanted) command.source = *wanted;
  Record(command, nullptr);
  recordedClip_ = wanted;
}

// Brings the draw list in line with the target the state names; null stands for the frame itself.
// Callers run ApplyClip after it, because a change of target forgets the recorded clip and the
// clip in force must be recorded again.
void Canvas::ApplyTarget() {
  const Texture* wanted = state_.target.get();
  if (wanted == recordedTarget_) return;
  DrawCommand command;
  command.kind = DrawCommand::Kind::kTarget;
  if (wanted != nullptr) {
    // Its pixels change from here: frames that draw it must not compare equal to earlier ones. The canvas
    // was made as a mutable texture by CreateTarget.
    const_cast<Texture*>(wanted)->Renew();
  }
  Record(command, wanted);
  recordedTarget_ = wanted;
  recordedClip_.reset();  // a new target starts without a clip
}

// Gives null for a side below 1 or above kMaxCanvasSide, and when SDL cannot make the texture, so
// callers must check the result.
SharedTexture Canvas::CreateTarget(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxCanvasSide || height > kMaxCanvasSide) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (texture->texture == nullptr) return nullptr;
  texture->width = width;
  texture->height = height;
  // SetTarget accepts only textures with this flag; ordinary images are refused there.
  texture->target = true;
  SDL_SetTextureBlendMode(texture->texture, SDL_BLENDMODE_BLEND);
  if (smooth_) SDL_SetTextureScaleMode(texture->texture, SDL_ScaleModeLinear);
  // Transparent from the start, at once: no frame has to be open.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, texture->texture);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // The clearing above goes straight to the renderer, not through the draw list, so the target it
  // found must be put back for whatever is rendered next.
  SDL_SetRenderTarget(renderer_, previous);
  return texture;
}

// Null goes back to drawing into the frame. A texture that is not a canvas is refused and the
// present target stays. The clip stack is kept across the change and applies, in pixels, to the
// new target too.
bool Canvas::SetTarget(SharedTexture target) {
  if (target != nullptr && !target->target) return false;
  // The state shares ownership, so the canvas stays alive while it is the target even if the
  // caller lets go of it.
  state_.target = std::move(target);
  ApplyTarget();
  ApplyClip();
  return true;
}

// Clearing to 0x00000000 leaves a canvas fully transparent, but turns the frame into opaque black.
void Canvas::ClearTarget(std::uint32_t argb) {
  // The frame is opaque; a canvas keeps the alpha it is cleared to.
  SubmitClear(state_.target != nullptr ? argb : argb | 0xFF000000u);
}

// Unlike ClearTarget, this forces full alpha whatever the target is.
void Canvas::Clear(std::uint32_t argb) {
  SubmitClear(argb | 0xFF000000u);
}

// Goes back to the default state and records the matching target and clip. The report has to come
// first, as it counts the leftovers that the reset throws away.
void Canvas::ResetState(bool report) {
  // Only pushes without pops and a target still set count as leftovers; a changed transform or
  // blend mode alone is reset silently.
  if (report && !reportedLeftovers_ &&
      (!state_.transforms.empty() || !state_.clips.empty() || state_.target != nullptr)) {
    reportedLeftovers_ = true;
    CVXLogManager::GetSingletonPtr()->LogMessage(
        "a frame ended with " + std::to_string(state_.transforms.size()) + " transform and " +
            std::to_string(state_.clips.size()) + " clip pushes without pops" +
            (state_.target != nullptr ? ", drawing into a canvas" : "") +
            "; each frame starts afresh (reported once)",
        LML_NORMAL);
  }
  state_ = DrawState{};
  ApplyTarget();
  ApplyClip();
}

// Hands the whole draw state to the caller and leaves the defaults, so that drawing in between
// starts clean; RestoreState puts it back.
Canvas::DrawState Canvas::TakeState() {
  DrawState taken = std::move(state_);
  // The move empties the containers at best; plain values such as the transform would keep their
  // old numbers without this.
  state_ = DrawState{};
  ApplyTarget();
  ApplyClip();
  return taken;
}

// Replaces the present state entirely, so anything pushed since TakeState is lost.
void Canvas::RestoreState(DrawState state) {
  state_ = std::move(state);
  ApplyTarget();
  ApplyClip();
}

// --- what reaches the renderer: every pixel the canvas changes is a command of the frame's draw list, made
// by these and by ApplyTarget and ApplyClip. Drawing outside a frame (a canvas prepared in lf_InitWindow) is
// rendered at once ---

DrawCommand::Blend Canvas::CurrentBlend() const {
  // Alpha is also the answer for any value not listed. kOpaque is never returned here; FillRect
  // picks it itself.
  switch (state_.blend) {
    case BlendMode::kAdd:
      return DrawCommand::Blend::kAdditive;
    case BlendMode::kMultiply:
      return DrawCommand::Blend::kMultiply;
    case BlendMode::kAlpha:
      break;
  }
  return DrawCommand::Blend::kAlpha;
}

// Commands with a texture go in through AddDrawing, the others through Add. With no frame open the
// command is also rendered before this returns.
void Canvas::Record(const DrawCommand& command, const Texture* texture) {
  if (texture != nullptr) {
    frame_.AddDrawing(command, *texture);
  } else {
    frame_.Add(command);
  }
  RenderOutsideFrame();
}

// Inside a frame this does nothing and the list grows until the frame is rendered. Outside one,
// the list is rendered and emptied after each command.
void Canvas::RenderOutsideFrame() {
  if (frameOpen_) return;
  if (beforeDrawingOutsideFrame_) beforeDrawingOutsideFrame_();
  frame_.Render(renderer_, false);
  frame_.Clear();
  // The emptied list starts with no target and no clip. If the old values stayed here, ApplyTarget
  // and ApplyClip would take them as recorded and add nothing.
  recordedTarget_ = nullptr;
  recordedClip_.reset();
  // The next drawing outside a frame starts where the scripts' state says.
  if (state_.target != nullptr || !state_.clips.empty()) {
    // Posing as an open frame also stops a recursion: Record calls this function again, which
    // would render, forget the target and record it anew without end.
    const bool wasOpen = frameOpen_;
    frameOpen_ = true;  // record the target and clip with the next command, not alone
    ApplyTarget();
    ApplyClip();
    frameOpen_ = wasOpen;
  }
}

// The rectangle is already in the target's pixels; the transform is not applied again here.
void Canvas::SubmitFill(const CVXRect& rect, std::uint32_t argb, DrawCommand::Blend blend) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kFill;
  command.argb = argb;
  command.blend = blend;
  command.target = {rect.left, rect.top, rect.GetWidth(), rect.GetHeight()};
  Record(command, nullptr);
}

// Expects `to` in the target's pixels with its edges in order; mirroring is told by flip alone.
// The centre is counted from the top left corner of `to`.
void Canvas::SubmitCopy(const Texture& texture, const CVXRect& from, const CVXRect& to, double degrees,
                        float centreX, float centreY, int flip, std::uint32_t argb) {
  DrawCommand command;
  command.kind = degrees == 0 && flip == 0 ? DrawCommand::Kind::kCopy : DrawCommand::Kind::kCopyTurned;
  command.argb = argb;
  command.blend = CurrentBlend();
  command.flip = static_cast<std::uint8_t>(flip);
  // The source is given in whole pixels of the texture, while the target rectangle keeps its
  // fractions.
  command.source = {ToPixel(from.left), ToPixel(from.top), ToPixel(from.GetWidth()),
                    ToPixel(from.GetHeight())};
  command.target = {to.left, to.top, to.GetWidth(), to.GetHeight()};
  command.centre = {centreX, centreY};
  command.degrees = degrees;
  Record(command, &texture);
}

// Takes four vertices for each quad, already transformed. It does not use Record, because the
// vertices must be in the list before RenderOutsideFrame may render it.
void Canvas::SubmitQuads(const Texture& texture, std::span<const DrawList::Vertex> vertices,
                         DrawCommand::Blend blend) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kQuads;
  command.blend = blend;
  std::span<DrawList::Vertex> out = frame_.AddQuads(command, texture, vertices.size() / 4);
  // Copies only as many vertices as the list made room for.
  std::copy(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
  RenderOutsideFrame();
}

// Without a texture the triangles are filled with the vertex colours. Indices count from the first
// vertex of this call, not of the whole list.
void Canvas::SubmitTriangles(const Texture* texture, std::span<const DrawList::Vertex> vertices,
                             std::span<const int> indices) {
  DrawCommand command;
  command.blend = CurrentBlend();
  std::span<DrawList::Vertex> out = frame_.AddTriangles(command, texture, vertices.size(), indices);
  std::copy(vertices.begin(), vertices.end(), out.begin());
  RenderOutsideFrame();
}

void Canvas::SubmitClear(std::uint32_t argb) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kClear;
  command.argb = argb;
  Record(command, nullptr);
}

// --- primitives ---

void Canvas::DrawQuad(const Texture* texture, const float (&corners)[8], const float (&uv)[8],
                      std::uint32_t argb) {
  // The corners come in the caller's coordinates and are transformed here, so callers must not
  // apply the transform themselves.
  const Transform& t = state_.transform;
  const SDL_Color color = ColorOf(argb);
  DrawList::Vertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    const float x = corners[2 * i], y = corners[2 * i + 1];
    vertices[i] = {t.X(x, y), t.Y(x, y), color.r, color.g, color.b, color.a, uv[2 * i], uv[2 * i + 1]};
  }
  // Two triangles that share the diagonal from corner 0 to corner 2. The corners must therefore
  // run around the quad; in row order the shape would cross itself.
  constexpr int kIndices[] = {0, 1, 2, 0, 2, 3};
  SubmitTriangles(texture, vertices, kIndices);
}

// Points are x, y pairs, and an index counts pairs, not floats. An odd float at the end is
// ignored.
void Canvas::DrawTriangles(std::span<const float> points, std::span<const int> indices, std::uint32_t argb) {
  const Transform& t = state_.transform;
  const SDL_Color color = ColorOf(argb);
  std::vector<DrawList::Vertex> vertices;
  vertices.reserve(points.size() / 2);
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const float x = points[i], y = points[i + 1];
    vertices.push_back({t.X(x, y), t.Y(x, y), color.r, color.g, color.b, color.a, 0, 0});
  }
  SubmitTriangles(nullptr, vertices, indices);
}

void Canvas::DrawGlyphs(const std::vector<PlacedGlyph>& glyphs, float x, float y, std::uint32_t argb) {
  if (ClippedAway()) return;
  const Transform& t = state_.transform;
  const SDL_Color color = ColorOf(argb);
  // Turns atlas pixels into texture coordinates from 0 to 1. One factor serves both directions, so
  // pages are taken as square.
  constexpr float kScale = 1.0f / GlyphAtlas::kPageSize;
  // A member, not a local, so its memory is reused from one text to the next.
  std::vector<DrawList::Vertex>& vertices = glyphVertices_;
  // Usually all on one page; otherwise a batch for each page met, in order.
  for (std::size_t first = 0; first < glyphs.size(); ++first) {
    const int page = glyphs[first].glyph.page;
    if (page < 0) continue;
    bool earlier = false;
    // Stops at the first match, so with all glyphs on one page each later glyph costs a single
    // comparison.
    for (std::size_t k = 0; k < first && !earlier; ++k) earlier = glyphs[k].glyph.page == page;
    if (earlier) continue;
    vertices.clear();
    for (std::size_t k = first; k < glyphs.size(); ++k) {
      const Glyph& g = glyphs[k].glyph;
      if (g.page != page) continue;
      // The glyph's own offsets are added before the transform, so a scaled or turned text keeps
      // its spacing.
      const float x0 = x + glyphs[k].x + static_cast<float>(g.left), y0 = y + static_cast<float>(g.top);
      const float x1 = x0 + static_cast<float>(g.width), y1 = y0 + static_cast<float>(g.height);
      const float u0 = static_cast<float>(g.x) * kScale, v0 = static_cast<float>(g.y) * kScale;
      const float u1 = static_cast<float>(g.x + g.width) * kScale;
      const float v1 = static_cast<float>(g.y + g.height) * kScale;
      for (const auto& [px, py, u, v] : {std::array{x0, y0, u0, v0}, std::array{x1, y0, u1, v0},
                                         std::array{x1, y1, u1, v1}, std::array{x0, y1, u0, v1}}) {
        vertices.push_back({t.X(px, py), t.Y(px, py), color.r, color.g, color.b, color.a, u, v});
      }
    }
    SubmitQuads(atlas_.PageTexture(page), vertices, CurrentBlend());
  }
}

// The size test is negated so that sizes that are not numbers are turned away along with zero and
// negative ones.
void Canvas::FillRect(float x, float y, float w, float h, std::uint32_t argb) {
  if (!(w > 0 && h > 0) || ClippedAway()) return;
  const Transform& t = state_.transform;
  if (t.AxisAligned()) {
    // Two opposite corners are enough here, but a mirroring transform swaps them: under Scale(-1,
    // 1), x = 10 and w = 20 give -10 and -30, and min and max put them in order.
    const float x0 = t.X(x, y), y0 = t.Y(x, y), x1 = t.X(x + w, y + h), y1 = t.Y(x + w, y + h);
    // An opaque colour in alpha mode covers what is below: no blending to do.
    const bool covers = (argb >> 24) == 0xFF && state_.blend == BlendMode::kAlpha;
    SubmitFill(CVXRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)), argb,
               covers ? DrawCommand::Blend::kOpaque : CurrentBlend());
    return;
  }
  const float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  constexpr float kNoUv[8] = {};
  DrawQuad(nullptr, corners, kNoUv, argb);
}

void Canvas::Draw(const Texture& texture, const CVXRect& source, const CVXRect& target, std::uint32_t argb) {
  if (DrawsInto(&texture) || ClippedAway()) return;  // a canvas cannot draw itself
  const Transform& t = state_.transform;
  if (t.AxisAligned()) {
    const float x0 = t.X(target.left, target.top), y0 = t.Y(target.left, target.top);
    const float x1 = t.X(target.right, target.bottom), y1 = t.Y(target.right, target.bottom);
    const CVXRect to(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    // The rectangle was put in order above, so a mirroring transform would be lost; the flip bits
    // carry it on.
    const int flip = (x1 < x0 ? SDL_FLIP_HORIZONTAL : 0) | (y1 < y0 ? SDL_FLIP_VERTICAL : 0);
    SubmitCopy(texture, source, to, 0, 0, 0, flip, argb);
    return;
  }
  const float corners[8] = {target.left,  target.top,    target.right, target.top,
                            target.right, target.bottom, target.left,  target.bottom};
  // At least 1, so that a texture without a size does not divide by zero.
  const auto w = static_cast<float>(std::max(texture.width, 1)),
             h = static_cast<float>(std::max(texture.height, 1));
  const float u0 = source.left / w, v0 = source.top / h, u1 = source.right / w, v1 = source.bottom / h;
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  DrawQuad(&texture, corners, uv, argb);
}

// The hot spot, a point inside the source, lands on (x, y), and the sprite is scaled and turned
// around it. The rotation is in radians.
void Canvas::DrawTransformed(const Texture& texture, const CVXRect& source, float hotX, float hotY, float x,
                             float y, float rotation, float xScale, float yScale, std::uint32_t argb,
                             bool additive) {
  if (DrawsInto(&texture) || ClippedAway()) return;
  // Both ways of drawing below read the blend mode from the state, so it is switched for one
  // nested call and put back. Passing false there ends the recursion.
  if (additive && state_.blend != BlendMode::kAdd) {
    const BlendMode before = state_.blend;
    state_.blend = BlendMode::kAdd;
    DrawTransformed(texture, source, hotX, hotY, x, y, rotation, xScale, yScale, argb, false);
    state_.blend = before;
    return;
  }
  const float width = source.GetWidth();
  const float height = source.GetHeight();
  // A turned sprite as two triangles, through the scripts' transform; on the software renderer also without
  // one, since the engine draws those itself many times faster than SDL turns a copy (soft_raster.h).
  const bool turned = rotation != 0 || xScale < 0 || yScale < 0;
  if (!state_.transform.IsTranslation() || (turned && texture.pixels != nullptr)) {
    // The sprite's own placement, then the scripts' transform.
    const float cosine = std::cos(rotation), sine = std::sin(rotation);
    float corners[8];
    const float local[8] = {0, 0, width, 0, width, height, 0, height};
    for (int i = 0; i < 4; ++i) {
      // Scales around the hot spot, then turns. A 16 by 16 sprite with hot spot (8, 8), scale 2,
      // at (100, 100): the top left corner becomes (-16, -16) and lands on (84, 84), or on (116,
      // 84) after a quarter turn.
      const float lx = (local[2 * i] - hotX) * xScale, ly = (local[2 * i + 1] - hotY) * yScale;
      corners[2 * i] = x + lx * cosine - ly * sine;
      corners[2 * i + 1] = y + lx * sine + ly * cosine;
    }
    const auto w = static_cast<float>(std::max(texture.width, 1)),
               h = static_cast<float>(std::max(texture.height, 1));
    const float u0 = source.left / w, v0 = source.top / h, u1 = source.right / w, v1 = source.bottom / h;
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    DrawQuad(&texture, corners, uv, argb);
    return;
  }
  // The transform is a pure translation from here on, so adding its offset applies it completely.
  x += state_.transform.e;
  y += state_.transform.f;
  int flip = SDL_FLIP_NONE;
  if (xScale < 0) {
    flip |= SDL_FLIP_HORIZONTAL;
    // The hot spot moves with the mirrored picture. With width 32, hot spot 8 and scale -1 it
    // becomes 24: the copy runs from x - 24 to x + 8, and column 8 of the picture still lies on x.
    hotX = width - hotX;
    xScale = -xScale;
  }
  if (yScale < 0) {
    flip |= SDL_FLIP_VERTICAL;
    hotY = height - hotY;
    yScale = -yScale;
  }
  // The turning point as counted from the copy's top left corner. That corner is placed so that
  // the point falls on (x, y).
  const float centreX = hotX * xScale, centreY = hotY * yScale;
  const CVXRect to(x - centreX, y - centreY, x - centreX + width * xScale, y - centreY + height * yScale);
  SubmitCopy(texture, source, to, rotation * kDegreesPerRadian, centreX, centreY, flip, argb);
}

// One command for all instances, which share the source rectangle and hot spot and differ in
// place, angle, scale and colour.
void Canvas::DrawBatch(const Texture& texture, const CVXRect& source, float hotX, float hotY,
                       std::span<const vx2d::SpriteInstance> instances, bool additive) {
  if (instances.empty() || texture.width <= 0 || texture.height <= 0 || DrawsInto(&texture) || ClippedAway())
    return;
  const float u0 = source.left / static_cast<float>(texture.width);
  const float u1 = source.right / static_cast<float>(texture.width);
  const float v0 = source.top / static_cast<float>(texture.height);
  const float v1 = source.bottom / static_cast<float>(texture.height);
  // The corners around the hot spot, before turning and scaling: top left, top right, bottom right, bottom
  // left.
  const float left = -hotX, top = -hotY, right = source.GetWidth() - hotX, bottom = source.GetHeight() - hotY;
  const float corners[4][4] = {
      {left, top, u0, v0}, {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
  const Transform& t = state_.transform;
  DrawCommand command;
  command.kind = DrawCommand::Kind::kQuads;
  // Set in the command directly, so the state's blend mode is not touched.
  command.blend = additive ? DrawCommand::Blend::kAdditive : CurrentBlend();
  std::span<DrawList::Vertex> vertices = frame_.AddQuads(command, texture, instances.size());
  DrawList::Vertex* vertex = vertices.data();
  for (const vx2d::SpriteInstance& instance : instances) {
    // The scale is folded into sine and cosine, so it is the same both ways. A negative scale
    // turns the sprite by half a turn and does not mirror it, unlike in DrawTransformed.
    const float c = std::cos(instance.rotation) * instance.scale;
    const float s = std::sin(instance.rotation) * instance.scale;
    const SDL_Color colour = ColorOf(instance.argb);
    for (const auto& corner : corners) {
      // Clockwise on the screen for a positive angle, as SDL_RenderCopyEx turns; then the scripts' transform.
      const float px = instance.x + corner[0] * c - corner[1] * s;
      const float py = instance.y + corner[0] * s + corner[1] * c;
      *vertex++ = {t.X(px, py), t.Y(px, py), colour.r, colour.g, colour.b, colour.a, corner[2], corner[3]};
    }
  }
  // Must stay after the loop: outside a frame this renders the list at once, and the vertices have
  // to be filled in by then.
  RenderOutsideFrame();
}

// --- shapes ---

void Canvas::DrawLine(float x1, float y1, float x2, float y2, float width, std::uint32_t argb) {
  if (ClippedAway()) return;
  width = std::max(width, 1.0f);
  // The line runs through the centres of the pixels named, with square ends, so that (0, 10) to (9, 10)
  // covers pixels 0 to 9 of row 10.
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line without length takes the direction (1, 0) and becomes a square dot: (5, 5) to (5, 5)
  // with width 1 covers 5 to 6 both ways, which is one pixel.
  const float ux = length > 0 ? dx / length : 1, uy = length > 0 ? dy / length : 0;
  const float half = width / 2;
  // Half a pixel moves the ends to pixel centres, and half the width lengthens them. From (0, 10)
  // to (9, 10) with width 1, x runs from 0 to 10 and y from 10 to 11.
  const float ax = x1 + 0.5f - ux * half, ay = y1 + 0.5f - uy * half;
  const float bx = x2 + 0.5f + ux * half, by = y2 + 0.5f + uy * half;
  // At right angles to the line and half its width long; the corners lie this far to either side.
  const float nx = -uy * half, ny = ux * half;
  const float corners[8] = {ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny};
  constexpr float kNoUv[8] = {};
  DrawQuad(nullptr, corners, kNoUv, argb);
}

void Canvas::DrawRectOutline(float x, float y, float w, float h, float width, std::uint32_t argb) {
  if (!(w > 0 && h > 0)) return;
  const float line = std::clamp(width, 1.0f, std::min(w, h) / 2);
  FillRect(x, y, w, line, argb);
  FillRect(x, y + h - line, w, line, argb);
  FillRect(x, y + line, line, h - 2 * line, argb);
  FillRect(x + w - line, y + line, line, h - 2 * line, argb);
}

// A fan around the centre, which is point 0. The last rim point repeats the first at the full
// angle, and that closes the circle.
void Canvas::FillCircle(float x, float y, float radius, std::uint32_t argb) {
  if (!(radius > 0) || ClippedAway()) return;
  const int segments = CircleSegments(radius);
  std::vector<float> points{x, y};
  std::vector<int> indices;
  for (int i = 0; i <= segments; ++i) {
    const double angle = 2 * 3.141592653589793 * i / segments;
    points.push_back(x + radius * static_cast<float>(std::cos(angle)));
    points.push_back(y + radius * static_cast<float>(std::sin(angle)));
    // Step i has just added point i + 1, so its triangle joins the centre, the rim point before
    // and the new one; step 0 has none before it.
    if (i > 0) indices.insert(indices.end(), {0, i, i + 1});
  }
  DrawTriangles(points, indices, argb);
}

void Canvas::DrawCircle(float x, float y, float radius, float width, std::uint32_t argb) {
  if (!(radius > 0) || ClippedAway()) return;
  // The line grows inward from the radius. If it is as wide as the radius or wider, the inner edge
  // shrinks to the centre and the ring becomes a full disc.
  const float inner = std::max(0.0f, radius - std::max(width, 1.0f));
  const int segments = CircleSegments(radius);
  std::vector<float> points;
  std::vector<int> indices;
  for (int i = 0; i <= segments; ++i) {
    const double angle = 2 * 3.141592653589793 * i / segments;
    const auto c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    points.insert(points.end(), {x + radius * c, y + radius * s, x + inner * c, y + inner * s});
    if (i > 0) {
      const int o = 2 * i;  // this step's outer vertex; the inner one follows it
      // Two triangles for each piece of the ring. At i = 1, o is 2: points 0 and 1 are the
      // previous outer and inner ones, 2 and 3 the new, giving 0, 2, 1 and 1, 2, 3.
      indices.insert(indices.end(), {o - 2, o, o - 1, o - 1, o, o + 1});
    }
  }
  DrawTriangles(points, indices, argb);
}

// A fan from the first point, which fills the outline exactly only if the first point sees all of
// it, as in any convex polygon.
void Canvas::FillPolygon(std::span<const float> points, std::uint32_t argb) {
  const std::size_t count = points.size() / 2;
  if (count < 3 || count > kMaxPolygonPoints || ClippedAway()) return;
  std::vector<int> indices;
  // Four points give the triangles 0, 1, 2 and 0, 2, 3; n points give n - 2.
  for (int i = 1; i + 1 < static_cast<int>(count); ++i) indices.insert(indices.end(), {0, i, i + 1});
  DrawTriangles(points.subspan(0, count * 2), indices, argb);
}

}  // namespace vx2d
