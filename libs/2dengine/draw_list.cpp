/*
 * Records drawing as a list of commands and later replays it on an SDL renderer. The adding
 * methods append to one command array; vertices and indices sit in two shared arrays that commands
 * address by offset and count, and drawn textures are held until Clear. Render notes the base
 * target and the direct surface, then sends commands in order through RenderCommand. Quads and
 * triangles are first offered to DrawTrianglesDirectly, which writes into the window's surface,
 * and go to SDL's geometry call when it declines.
 */
#include "libs/2dengine/draw_list.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/soft_raster.h"

namespace vx2d {
namespace {

// SDL_RenderGeometryRaw reads the vertices in place: places and texture places as two floats, the colour as
// an SDL_Color.
static_assert(sizeof(DrawList::Vertex) == 20 && offsetof(DrawList::Vertex, red) == 8 &&
              offsetof(DrawList::Vertex, u) == 12);

// The colour is packed as 0xAARRGGBB, so 0x80FF0000 gives a colour modulation of 255, 0, 0 and an
// alpha modulation of 128. SDL keeps both on the texture, so a draw that skipped this would take
// the tint of the one before.
void Tint(SDL_Texture* texture, std::uint32_t argb) {
  SDL_SetTextureColorMod(texture, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  SDL_SetTextureAlphaMod(texture, argb >> 24);
}

SDL_BlendMode SdlBlend(DrawCommand::Blend blend) {
  switch (blend) {
    case DrawCommand::Blend::kAdditive:
      return SDL_BLENDMODE_ADD;
    case DrawCommand::Blend::kMultiply:
      return SDL_BLENDMODE_MUL;
    case DrawCommand::Blend::kOpaque:
      return SDL_BLENDMODE_NONE;
    case DrawCommand::Blend::kAlpha:
      break;
  }
  return SDL_BLENDMODE_BLEND;
}

// Commands that do not blend by alpha switch their texture to their mode for the one call.
class BlendScope {
 public:
  explicit BlendScope(const DrawCommand& command)
      : texture_(command.blend != DrawCommand::Blend::kAlpha && command.texture != nullptr
                     ? command.texture->texture
                     : nullptr) {
    if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SdlBlend(command.blend));
  }
  // The mode goes back to alpha blending without the earlier mode being asked for, so textures are
  // expected to be in that mode between commands.
  ~BlendScope() {
    if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  }
  BlendScope(const BlendScope&) = delete;
  BlendScope& operator=(const BlendScope&) = delete;

 private:
  SDL_Texture* texture_;
};

SDL_Rect ToRect(const std::array<int, 4>& rect) {
  return {rect[0], rect[1], rect[2], rect[3]};
}

SDL_FRect ToFRect(const std::array<float, 4>& rect) {
  return {rect[0], rect[1], rect[2], rect[3]};
}

}  // namespace

// Commands and held textures go together, because commands keep bare pointers that rely on held_.
// quadIndices_ stays, as its pattern depends on nothing but the number of quads.
void DrawList::Clear() {
  commands_.clear();
  vertices_.clear();
  indices_.clear();
  held_.clear();
  drawsIntoTextures_ = false;
}

// Holds no texture and leaves drawsIntoTextures_ alone, so a command with a texture belongs in
// AddDrawing.
void DrawList::Add(const DrawCommand& command) {
  commands_.push_back(command);
}

// Sets both the pointer and the serial, and comparing commands looks at both, so a texture that
// took a new serial at the same address makes the lists differ. Only the last held texture is
// checked for a repeat: drawing one, another and the first again holds the first twice.
void DrawList::AddDrawing(DrawCommand command, const Texture& texture) {
  command.texture = &texture;
  command.textureSerial = texture.serial;
  // Runs of one texture (a sprite drawn many times, a font's texts) hold it once.
  if (held_.empty() || held_.back().get() != &texture) held_.push_back(texture.shared_from_this());
  drawsIntoTextures_ = drawsIntoTextures_ || command.kind == DrawCommand::Kind::kTarget;
  commands_.push_back(command);
}

// The kind is taken from the command as passed; only the vertex range is set here. With 8 vertices
// in the list, two quads get firstVertex 8 and vertexCount 8, and the list grows to 16.
std::span<DrawList::Vertex> DrawList::AddQuads(DrawCommand command, const Texture& texture,
                                               std::size_t quads) {
  command.firstVertex = static_cast<std::uint32_t>(vertices_.size());
  command.vertexCount = static_cast<std::uint32_t>(quads * 4);
  vertices_.resize(vertices_.size() + quads * 4);
  AddDrawing(command, texture);
  return {vertices_.data() + command.firstVertex, quads * 4};
}

std::span<DrawList::Vertex> DrawList::AddTriangles(DrawCommand command, const Texture* texture,
                                                   std::size_t vertexCount, std::span<const int> indices) {
  command.kind = DrawCommand::Kind::kTriangles;
  command.firstVertex = static_cast<std::uint32_t>(vertices_.size());
  command.vertexCount = static_cast<std::uint32_t>(vertexCount);
  command.firstIndex = static_cast<std::uint32_t>(indices_.size());
  command.indexCount = static_cast<std::uint32_t>(indices.size());
  vertices_.resize(vertices_.size() + vertexCount);
  // Indices are copied without adding firstVertex: 0 means the command's own first vertex, and
  // rendering passes a vertex pointer already moved to that place.
  indices_.insert(indices_.end(), indices.begin(), indices.end());
  if (texture != nullptr) {
    AddDrawing(command, *texture);
  } else {
    Add(command);
  }
  return {vertices_.data() + command.firstVertex, vertexCount};
}

// Checks that a vertex position is also a pixel position on the window's surface: no texture as
// target, software rendering, a scale of 1, a viewport starting at 0, 0 and a surface of the
// viewport's size. With null, Render leaves the drawing to SDL.
SDL_Surface* DrawList::DirectSurface(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRenderTarget(renderer) != nullptr || SDL_GetRendererInfo(renderer, &info) != 0 ||
      (info.flags & SDL_RENDERER_SOFTWARE) == 0)
    return nullptr;
  float scaleX = 0, scaleY = 0;
  SDL_RenderGetScale(renderer, &scaleX, &scaleY);
  SDL_Rect viewport;
  SDL_RenderGetViewport(renderer, &viewport);
  SDL_Window* window = SDL_RenderGetWindow(renderer);
  if (scaleX != 1 || scaleY != 1 || viewport.x != 0 || viewport.y != 0 || window == nullptr) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->w != viewport.w || surface->h != viewport.h) return nullptr;
  return surface;
}

// The base target and direct_ are read before a command can switch the target, since DirectSurface
// gives null while a texture is the target. The black clear does not depend on first, so a caller
// going on over kept pixels passes fromBlack as false.
void DrawList::Render(SDL_Renderer* renderer, bool fromBlack, std::size_t first) const {
  SDL_Texture* const base = SDL_GetRenderTarget(renderer);  // where kTarget without a texture goes back to
  direct_ = DirectSurface(renderer);
  SDL_RenderSetClipRect(renderer, nullptr);
  // A target's pixels are undefined until drawn (a presented back buffer, a new texture): a frame that does
  // not clear itself starts from black.
  if (fromBlack && (commands_.empty() || commands_.front().kind != DrawCommand::Kind::kClear)) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  first = std::min(first, commands_.size());
  // With kTarget, kFill, kClip, kFill and a first of 3, commands 0 and 2 are repeated and the fill
  // at 1 is not. The repeat is needed because Render ends by resetting the target and the clip.
  for (std::size_t i = 0; i < first; ++i) {
    const DrawCommand::Kind kind = commands_[i].kind;
    if (kind == DrawCommand::Kind::kTarget || kind == DrawCommand::Kind::kClip ||
        kind == DrawCommand::Kind::kNoClip)
      RenderCommand(renderer, commands_[i], base);  // only the state the earlier commands left
  }
  for (std::size_t i = first; i < commands_.size(); ++i) RenderCommand(renderer, commands_[i], base);
  SDL_SetRenderTarget(renderer, base);
  SDL_RenderSetClipRect(renderer, nullptr);
}

void DrawList::RenderCommand(SDL_Renderer* renderer, const DrawCommand& command, SDL_Texture* base) const {
  const std::uint32_t argb = command.argb;
  switch (command.kind) {
    case DrawCommand::Kind::kClear:
      SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
      SDL_RenderClear(renderer);
      break;
    case DrawCommand::Kind::kFill: {
      SDL_SetRenderDrawBlendMode(renderer, SdlBlend(command.blend));
      SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
      const SDL_FRect target = ToFRect(command.target);
      SDL_RenderFillRectF(renderer, &target);
      break;
    }
    case DrawCommand::Kind::kCopy: {
      Tint(command.texture->texture, argb);
      const SDL_Rect source = ToRect(command.source);
      const SDL_FRect target = ToFRect(command.target);
      const BlendScope blend(command);
      SDL_RenderCopyF(renderer, command.texture->texture, &source, &target);
      break;
    }
    case DrawCommand::Kind::kCopyTurned: {
      Tint(command.texture->texture, argb);
      const SDL_Rect source = ToRect(command.source);
      const SDL_FRect target = ToFRect(command.target);
      const SDL_FPoint centre{command.centre[0], command.centre[1]};
      const BlendScope blend(command);
      SDL_RenderCopyExF(renderer, command.texture->texture, &source, &target, command.degrees, &centre,
                        static_cast<SDL_RendererFlip>(command.flip));
      break;
    }
    case DrawCommand::Kind::kQuads: {
      const std::size_t indices = command.vertexCount / 4 * 6;
      // The index pattern is extended only by the quads it lacks: if it covers 2 and the command
      // has 12 vertices, 18 indices are needed and quad 2 adds 8 9 10 8 10 11.
      for (std::size_t quad = quadIndices_.size() / 6; quad < indices / 6; ++quad) {
        for (const int corner : {0, 1, 2, 0, 2, 3})
          quadIndices_.push_back(static_cast<int>(quad) * 4 + corner);
      }
      if (DrawTrianglesDirectly(renderer, command, {quadIndices_.data(), indices})) break;
      const Vertex* first = vertices_.data() + command.firstVertex;
      Tint(command.texture->texture, 0xFFFFFFFF);  // the vertices carry the colours
      const BlendScope blend(command);
      constexpr int kStride = sizeof(Vertex);
      SDL_RenderGeometryRaw(renderer, command.texture->texture, &first->x, kStride,
                            reinterpret_cast<const SDL_Color*>(&first->red), kStride, &first->u, kStride,
                            static_cast<int>(command.vertexCount), quadIndices_.data(),
                            static_cast<int>(indices), sizeof(int));
      break;
    }
    case DrawCommand::Kind::kTriangles: {
      if (DrawTrianglesDirectly(renderer, command,
                                {indices_.data() + command.firstIndex, command.indexCount}))
        break;
      const Vertex* first = vertices_.data() + command.firstVertex;
      SDL_Texture* texture = command.texture != nullptr ? command.texture->texture : nullptr;
      if (texture != nullptr) Tint(texture, 0xFFFFFFFF);  // the vertices carry the colours
      // Plain triangles take their mode from the renderer, as BlendScope does nothing without a
      // texture.
      if (texture == nullptr) SDL_SetRenderDrawBlendMode(renderer, SdlBlend(command.blend));
      const BlendScope blend(command);
      constexpr int kStride = sizeof(Vertex);
      SDL_RenderGeometryRaw(renderer, texture, &first->x, kStride,
                            reinterpret_cast<const SDL_Color*>(&first->red), kStride, &first->u, kStride,
                            static_cast<int>(command.vertexCount), indices_.data() + command.firstIndex,
                            static_cast<int>(command.indexCount), sizeof(int));
      break;
    }
    case DrawCommand::Kind::kTarget:
      SDL_SetRenderTarget(renderer, command.texture != nullptr ? command.texture->texture : base);
      // A clip does not carry over to another target, so a kClip meant for this one has to come
      // after the kTarget.
      SDL_RenderSetClipRect(renderer, nullptr);
      break;
    case DrawCommand::Kind::kClip: {
      const SDL_Rect clip = ToRect(command.source);
      SDL_RenderSetClipRect(renderer, &clip);
      break;
    }
    case DrawCommand::Kind::kNoClip:
      SDL_RenderSetClipRect(renderer, nullptr);
      break;
  }
}

// Writes only to the window's surface, so it declines while a texture is the target, and also for
// plain triangles and textures without pixels. CanDrawTexturedTriangles is asked before the flush,
// so declining leaves SDL's queue as it was.
bool DrawList::DrawTrianglesDirectly(SDL_Renderer* renderer, const DrawCommand& command,
                                     std::span<const int> indices) const {
  if (direct_ == nullptr || command.texture == nullptr || command.texture->pixels == nullptr ||
      SDL_GetRenderTarget(renderer) != nullptr)
    return false;
  const std::span<const Vertex> vertices(vertices_.data() + command.firstVertex, command.vertexCount);
  if (!CanDrawTexturedTriangles(*direct_, *command.texture->pixels, vertices, indices, command.blend))
    return false;
  // SDL batches its commands; without the flush, earlier ones could be carried out after these
  // triangles and cover them.
  SDL_RenderFlush(renderer);  // what SDL has queued lies below
  SDL_Rect clip{0, 0, direct_->w, direct_->h};
  // Writing to the surface bypasses SDL's clipping, so the clip has to be passed on; without one
  // the whole surface is open.
  if (SDL_RenderIsClipEnabled(renderer)) SDL_RenderGetClipRect(renderer, &clip);
  DrawTexturedTriangles(*direct_, clip, *command.texture->pixels, vertices, indices, command.blend);
  return true;
}

}  // namespace vx2d
