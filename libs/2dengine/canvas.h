// Drawing on the engine's frame: images, parts of images, filled rectangles and text, over an SDL renderer.
// Images are decoded once and kept by name; text is rendered once per (text, size) and kept while it is
// drawn. Drawing is recorded into the frame's draw list (draw_list.h), which the engine renders when the
// frame ends: every drawing call of the engine goes through here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/2dengine/draw_list.h"
#include "libs/2dengine/engine.h"
#include "libs/2dengine/value_types.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace vx2d {

// Held through shared pointers only (draw lists hold what they draw through shared_from_this).
struct Texture : std::enable_shared_from_this<Texture> {
  Texture();
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  // Gives the texture a new serial: to be called whenever its pixels change.
  void Renew();

  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  std::uint64_t serial;  // no other texture of the process has it
};

// An image held by a script id, a sprite or a GUI element. Every holder must let go before the renderer goes.
using SharedTexture = std::shared_ptr<const Texture>;

// A coordinate as a whole pixel: NaN is 0 and values beyond any screen are held at +-2^24, so that numbers
// from scripts never overflow the conversion.
inline int ToPixel(float value) {
  constexpr float kLimit = 16777216.0f;
  if (!(value == value)) return 0;
  return static_cast<int>(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}

// Decodes an image file held in memory (PNG, BMP, JPEG, TGA, GIF ...) into a 32-bit surface. A BMP follows
// the rule of every BMP (platform/bmp_pixels.h): opaque at any depth, magenta transparent. Other images
// without an alpha channel also take magenta (255, 0, 255) as their transparent colour. Null when
// undecodable.
SDL_Surface* DecodeImage(const std::uint8_t* data, std::size_t size);

// What tells an image file's content apart from an earlier one: a loose file's modification time and size (a
// pack entry, which never changes, has time 0 and its size).
struct ImageVersion {
  std::int64_t modified = 0;
  std::uintmax_t size = 0;
  bool operator==(const ImageVersion&) const = default;
};

// Where the canvas finds images, by their 8-bit system names.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The version of the image as it is now; nullopt when there is no such image.
  virtual std::optional<ImageVersion> Version(std::string_view name) = 0;
  // The image's bytes; false when there are none.
  virtual bool Read(std::string_view name, std::string& bytes) = 0;
};

class Canvas {
 public:
  // `smooth`: images are filtered when scaled or turned (free on a graphics card, costly in software).
  Canvas(SDL_Renderer* renderer, ImageSource& source, bool smooth);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  SDL_Renderer* Renderer() const { return renderer_; }

  // The image of that name, decoded on first use and kept while anything holds it; decoded afresh when its
  // file has changed since (holders of the old picture keep it). Null when unreadable.
  SharedTexture Image(std::string_view name);

  // The whole frame in one colour (0xAARRGGBB, alpha ignored).
  void Clear(std::uint32_t argb);
  void FillRect(float x, float y, float w, float h, std::uint32_t argb);
  // Part `source` of the texture into `target`, tinted by `argb` (white draws it as it is).
  void Draw(const Texture& texture, const CVXRect& source, const CVXRect& target,
            std::uint32_t argb = 0xFFFFFFFF);
  // Draws with the point (hotX, hotY) of the source at (x, y), rotated (radians) and scaled around it;
  // negative scales mirror. Additive drawing adds the tinted colour (times its alpha) to the frame.
  void DrawTransformed(const Texture& texture, const CVXRect& source, float hotX, float hotY, float x,
                       float y, float rotation, float xScale, float yScale, std::uint32_t argb,
                       bool additive = false);

  // The source part once for every instance (its hot spot at the instance's place, turned, scaled, tinted),
  // as one list of triangles: one call to the renderer however many instances. The draw lists keep their
  // vertices from frame to frame, so that drawing allocates nothing once grown.
  void DrawBatch(const Texture& texture, const CVXRect& source, float hotX, float hotY,
                 std::span<const vx2d::SpriteInstance> instances, bool additive);

  // Text in UTF-8 at a pixel size (clamped to 6..128), top-left at (x, y).
  void DrawText(std::string_view utf8, float x, float y, int size, std::uint32_t argb);
  // Width and height the text takes; 0, 0 when no font is available.
  void MeasureText(std::string_view utf8, int size, int* width, int* height);

  // Clipping in frame coordinates; an empty rectangle (Clear) switches it off.
  void SetClip(const CVXRect& rect);
  void ClearClip();

  // Starts a frame with an empty draw list: text not drawn during the last frames and images nothing holds
  // are let go.
  void NextFrame();
  // What the frame has drawn since NextFrame.
  DrawList& Frame() { return frame_; }

 private:
  struct TextEntry {
    std::shared_ptr<Texture> texture;
    std::uint64_t lastFrame = 0;
  };

  TTF_Font* Font(int size);
  const Texture* TextTexture(std::string_view utf8, int size);

  struct CachedImage {
    std::shared_ptr<Texture> texture;
    ImageVersion version;
  };

  SDL_Renderer* renderer_;
  ImageSource& source_;
  bool smooth_;
  std::unordered_map<std::string, CachedImage> images_;
  std::map<int, TTF_Font*> fonts_;
  std::string fontFile_;
  bool fontSearched_ = false;
  std::unordered_map<std::string, TextEntry> texts_;  // key: size, NUL, text
  std::uint64_t frameNumber_ = 0;
  DrawList frame_;
};

// The CJK font files tried in order for text.
std::string FindFontFile();

}  // namespace vx2d
