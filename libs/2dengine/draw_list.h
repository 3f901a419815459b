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
#include <vector>

struct SDL_Renderer;

namespace vx2d {

struct Texture;

struct DrawCommand {
  enum class Kind : std::uint8_t {
    kClear,       // the whole target in `argb` (alpha ignored)
    kFill,        // `target` blended with `argb`
    kCopy,        // `source` of the texture into `target`, tinted by `argb`
    kCopyTurned,  // the same, turned by `degrees` clockwise around `centre` and mirrored by `flip`
    kClip,        // later commands are cut to `source`
    kNoClip,
  };
  Kind kind = Kind::kClear;
  std::uint8_t flip = 0;  // SDL_RendererFlip bits
  std::uint32_t argb = 0;
  std::uint64_t textureSerial = 0;
  const Texture* texture = nullptr;
  std::array<int, 4> source{};    // x, y, w, h
  std::array<float, 4> target{};  // x, y, w, h
  std::array<float, 2> centre{};  // relative to the target's top-left corner
  double degrees = 0;

  bool operator==(const DrawCommand&) const = default;
};

class DrawList {
 public:
  void Clear();
  void Add(const DrawCommand& command);
  // Adds a command that draws `command.texture` (which must be held by a SharedTexture), holding the texture
  // while the list holds the command.
  void AddDrawing(DrawCommand command, const Texture& texture);

  // Draws every command on the renderer's current target, in order, from black unless the list starts by
  // clearing; it starts and ends without a clip.
  void Render(SDL_Renderer* renderer) const;

  bool operator==(const DrawList& other) const { return commands_ == other.commands_; }
  std::size_t size() const { return commands_.size(); }

 private:
  std::vector<DrawCommand> commands_;
  std::vector<std::shared_ptr<const Texture>> held_;
};

}  // namespace vx2d
