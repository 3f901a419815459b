// What a frame draws, recorded instead of drawn: the engine compares a finished frame with the one on the
// screen and renders and presents it only when they differ or the screen lost it, and renders the last
// frame again into a texture when Capture asks for its pixels.
//
// A command names its texture by serial, which no other texture ever takes, and the list holds the textures
// its commands draw, so that equal lists draw equal pixels. A texture whose pixels change must take a new
// serial (Texture::Renew), or frames that draw it would compare equal across the change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace vx2d {

struct Texture;

struct DrawCommand {
  enum class Kind : std::uint8_t {
    kClear,       // the whole target in `argb` (alpha ignored)
    kFill,        // `target` blended with `argb`
    kCopy,        // `source` of the texture into `target`, tinted by `argb`
    kCopyTurned,  // the same, turned by `degrees` clockwise around `centre` and mirrored by `flip`
    kQuads,       // `vertexCount` vertices of the list from `firstVertex`, four a quad, of the texture
    kTriangles,   // `indexCount` indices from `firstIndex` into the vertices from `firstVertex`, three a
                  // triangle, of the texture or (without one) plain
    kClip,        // later commands are cut to `source`
    kNoClip,
    kTarget,  // later commands draw into the texture (an off-screen canvas), or without one into the
              // target the list is rendered on
  };
  // How drawing puts its colours on the target: blended by alpha, added, multiplied, or (kOpaque, for an
  // opaque fill) written as they are.
  enum class Blend : std::uint8_t { kAlpha, kAdditive, kMultiply, kOpaque };
  Kind kind = Kind::kClear;
  Blend blend = Blend::kAlpha;
  std::uint8_t flip = 0;  // SDL_RendererFlip bits
  std::uint32_t argb = 0;
  std::uint64_t textureSerial = 0;
  const Texture* texture = nullptr;
  std::array<int, 4> source{};    // x, y, w, h
  std::array<float, 4> target{};  // x, y, w, h
  std::array<float, 2> centre{};  // relative to the target's top-left corner
  double degrees = 0;
  std::uint32_t firstVertex = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;

  bool operator==(const DrawCommand&) const = default;
};

class DrawList {
 public:
  // A corner of a quad: its place on the frame, its colour and its place in the texture (0..1). Laid out as
  // SDL's geometry calls read it.
  struct Vertex {
    float x, y;
    std::uint8_t red, green, blue, alpha;
    float u, v;
    bool operator==(const Vertex&) const = default;
  };

  void Clear();
  void Add(const DrawCommand& command);
  // Adds a command that draws `command.texture` (which must be held by a SharedTexture), holding the texture
  // while the list holds the command.
  void AddDrawing(DrawCommand command, const Texture& texture);
  // Adds a kQuads command of `quads` quads of the texture and returns their vertices for the caller to fill
  // (valid until the next Add).
  std::span<Vertex> AddQuads(DrawCommand command, const Texture& texture, std::size_t quads);
  // Adds a kTriangles command of `vertexCount` vertices and the indices (into them), of the texture or, with
  // null, plain; returns the vertices for the caller to fill (valid until the next Add).
  std::span<Vertex> AddTriangles(DrawCommand command, const Texture* texture, std::size_t vertexCount,
                                 std::span<const int> indices);

  // Draws the commands from `first` on the renderer's current target, in order, from black unless the list
  // starts by clearing (or `fromBlack` is false: drawing added to what the target holds); it starts and ends
  // without a clip, on the target it found. From a `first` past 0 it goes on where an earlier Render of the
  // commands before it left off (their target and clip).
  void Render(SDL_Renderer* renderer, bool fromBlack = true, std::size_t first = 0) const;
  // The window's surface when the renderer is SDL's software renderer drawing on it unscaled: Render then
  // draws textured triangles on it itself (soft_raster.h), many times faster than SDL draws them, and the
  // surface holds exactly what the window shows.
  static SDL_Surface* DirectSurface(SDL_Renderer* renderer);
  // Some command draws into a texture (an off-screen canvas): rendering the list again would draw into it
  // again, so such a list is rendered once.
  bool DrawsIntoTextures() const { return drawsIntoTextures_; }

  bool operator==(const DrawList& other) const {
    return commands_ == other.commands_ && vertices_ == other.vertices_ && indices_ == other.indices_;
  }
  std::size_t size() const { return commands_.size(); }

 private:
  // One command on the renderer; `base` is the target of kTarget without a texture.
  void RenderCommand(SDL_Renderer* renderer, const DrawCommand& command, SDL_Texture* base) const;
  // Draws a kTriangles or kQuads command (its triangles as `indices`) on direct_ when it can; false when SDL
  // has to.
  bool DrawTrianglesDirectly(SDL_Renderer* renderer, const DrawCommand& command,
                             std::span<const int> indices) const;

  std::vector<DrawCommand> commands_;
  std::vector<Vertex> vertices_;
  std::vector<int> indices_;  // of kTriangles, each counted from its command's first vertex
  std::vector<std::shared_ptr<const Texture>> held_;
  mutable std::vector<int> quadIndices_;  // 0 1 2 0 2 3, 4 5 6 4 6 7 ... for the largest kQuads so far
  bool drawsIntoTextures_ = false;
  mutable SDL_Surface* direct_ = nullptr;  // DirectSurface while Render runs
};

}  // namespace vx2d
