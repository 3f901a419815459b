// Drawing on the engine's frame or on an off-screen target: images, parts of images, shapes and text, over an
// SDL renderer, through a transform stack, a clip stack and a blend mode. Images are decoded once and kept by
// name; text is drawn from a glyph cache (glyph_atlas.h), a line as one batch of quads. Drawing is recorded
// into the frame's draw list (draw_list.h), which the engine renders when the frame ends: every drawing call
// of the engine goes through here, and ends in one of the Submit functions.
//
// Draw state:  BeginFrame -> clean (identity, no clip, alpha blend, the frame as target)
//              Push/Pop Transform and Clip, SetBlend, SetTarget as the scripts ask
//              EndFrame -> clean again; pushes left without pops are reported once and dropped
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
#include "libs/2dengine/fonts.h"
#include "libs/2dengine/glyph_atlas.h"
#include "libs/2dengine/text_layout.h"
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
  // The pixels again (ARGB8888), for the engine's own drawing on the software renderer (soft_raster.h); null
  // elsewhere and for canvases.
  SDL_Surface* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool target = false;   // an off-screen canvas that drawing can go into
  std::uint64_t serial;  // no other texture of the process has it
};

// A 2D affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  float X(float x, float y) const { return a * x + c * y + e; }
  float Y(float x, float y) const { return b * x + d * y + f; }
  // This transform applied after `inner` (points go through `inner` first).
  Transform Times(const Transform& inner) const;
  bool AxisAligned() const { return b == 0 && c == 0; }
  bool IsTranslation() const { return AxisAligned() && a == 1 && d == 1; }
};

enum class BlendMode { kAlpha = 0, kAdd = 1, kMultiply = 2 };

// The largest side of an off-screen canvas, and the deepest a transform or clip stack may grow.
inline constexpr int kMaxCanvasSide = 4096;
inline constexpr std::size_t kMaxStackDepth = 256;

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

// A texture of the surface's pixels, alpha blended; the surface is freed, or kept as the texture's `pixels`
// with `keepPixels`. Null when either is missing.
std::shared_ptr<Texture> TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface,
                                            bool keepPixels = false);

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
  // Lines and outlines `width` pixels wide (at least 1), circles of `segments` chosen by their radius, and
  // filled convex or star-shaped polygons (x, y pairs).
  void DrawLine(float x1, float y1, float x2, float y2, float width, std::uint32_t argb);
  void DrawRectOutline(float x, float y, float w, float h, float width, std::uint32_t argb);
  void FillCircle(float x, float y, float radius, std::uint32_t argb);
  void DrawCircle(float x, float y, float radius, float width, std::uint32_t argb);
  void FillPolygon(std::span<const float> points, std::uint32_t argb);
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

  // Text in UTF-8 at a pixel size (clamped to 6..128) in the default font, top-left at (x, y).
  void DrawText(std::string_view utf8, float x, float y, int size, std::uint32_t argb);
  // Width and height the text takes; 0, 0 when no font is available.
  void MeasureText(std::string_view utf8, int size, int* width, int* height);

  // Text in a font: one line per line feed, or wrapped into `width` (0: no wrapping) and aligned in it.
  // Returns the height the text took. A font that lacks a character of the text gives way to the default
  // font for all of it, so that Chinese never shows as empty boxes.
  float DrawTextIn(const FontRequest& font, std::string_view utf8, float x, float y, float width,
                   TextAlign align, std::uint32_t argb);
  // The widest line and the height of the text as DrawTextIn lays it out, and its number of lines.
  TextExtent MeasureTextIn(const FontRequest& font, std::string_view utf8, float width);
  // The distance from one line to the next; 0 when the font cannot be opened.
  int LineHeight(const FontRequest& font);
  // One character's advance in the default font at a size; 0 without a font.
  float Advance(char32_t character, int size);
  bool FontAvailable(const FontRequest& font) { return fonts_.Get(font) != nullptr; }

  // The scripts' draw state. Pushes beyond kMaxStackDepth and pops of an empty stack answer false.
  bool PushTransform();
  bool PopTransform();
  void Translate(float x, float y);
  void Scale(float x, float y);
  void Rotate(float radians);
  void ResetTransform();
  const Transform& CurrentTransform() const { return state_.transform; }
  // Clip rectangles are given in drawing coordinates: the current transform maps them (to their bounding
  // box) and each one is cut to the one below it.
  bool PushClip(const CVXRect& rect);
  bool PopClip();
  void SetBlend(BlendMode mode) { state_.blend = mode; }
  BlendMode Blend() const { return state_.blend; }

  // Off-screen canvases: a transparent target of w x h pixels, null when the size is refused (outside
  // 1..kMaxCanvasSide) or the renderer cannot make it.
  SharedTexture CreateTarget(int width, int height);
  // Drawing goes into `target` (a canvas from CreateTarget) or, with null, into the frame.
  bool SetTarget(SharedTexture target);
  bool DrawsInto(const Texture* target) const { return state_.target.get() == target; }
  // Fills the whole current target, clip ignored.
  void ClearTarget(std::uint32_t argb);

  // Called before drawing outside a frame changes any pixels (the engine keeps the last frame's pixels then,
  // since the canvases it drew may be drawn into).
  void SetBeforeDrawingOutsideFrame(std::function<void()> call) {
    beforeDrawingOutsideFrame_ = std::move(call);
  }

  // Starts a frame with an empty draw list: layouts not drawn during the last frames and images nothing
  // holds are let go, and the draw state is clean.
  void BeginFrame();
  // What the frame has drawn since BeginFrame.
  DrawList& Frame() { return frame_; }
  // Ends the frame's drawing: the draw state is made clean (reported when scripts left pushes behind).
  void EndFrame();
  // The scripts' draw state set aside (and a clean one in its place) while the GUI draws, then put back.
  struct DrawState {
    Transform transform;
    std::vector<Transform> transforms;
    std::vector<CVXRect> clips;  // in target pixels, each already cut to the one below
    BlendMode blend = BlendMode::kAlpha;
    SharedTexture target;
  };
  DrawState TakeState();
  void RestoreState(DrawState state);

 private:
  struct LayoutEntry {
    std::vector<TextLine> lines;
    std::uint64_t lastFrame = 0;
  };

  TTF_Font* Font(int size);
  // One line of text with its top-left at (x, y), through the transform; its width.
  float DrawLineOfText(TTF_Font* font, std::string_view utf8, float x, float y, std::uint32_t argb);
  // The font that can show all of `utf8`: `font`'s, else the default font at its size.
  TTF_Font* FontFor(const FontRequest& font, std::string_view utf8);
  const std::vector<TextLine>& Layout(TTF_Font* font, std::string_view utf8, float width);
  void ApplyTarget();
  void ApplyClip();
  // The top clip rectangle is empty: nothing may be drawn.
  bool ClippedAway() const;
  void ResetState(bool report);
  // A textured (or, without texture, plain) quad through the current transform: corners in drawing
  // coordinates clockwise from top-left, texture coordinates in 0..1.
  void DrawQuad(const Texture* texture, const float (&corners)[8], const float (&uv)[8], std::uint32_t argb);
  void DrawTriangles(std::span<const float> points, std::span<const int> indices, std::uint32_t argb);
  // What reaches the renderer (with ApplyTarget and ApplyClip): every drawing of the canvas ends in one of
  // these.
  // `from` in texture pixels, `to` in target pixels; `centre` of a turn from the target's top-left.
  void SubmitFill(const CVXRect& rect, std::uint32_t argb, DrawCommand::Blend blend);
  void SubmitCopy(const Texture& texture, const CVXRect& from, const CVXRect& to, double degrees,
                  float centreX, float centreY, int flip, std::uint32_t argb);
  // Quads (four vertices each) of the texture.
  void SubmitQuads(const Texture& texture, std::span<const DrawList::Vertex> vertices,
                   DrawCommand::Blend blend);
  // Triangles of the texture (or plain with null): `indices` three a triangle, into `vertices`.
  void SubmitTriangles(const Texture* texture, std::span<const DrawList::Vertex> vertices,
                       std::span<const int> indices);
  void SubmitClear(std::uint32_t argb);
  // Adds the command (of the texture, when one is given) to the frame's list.
  void Record(const DrawCommand& command, const Texture* texture);
  // Outside a frame the list is rendered at once (and emptied): drawing into a canvas before the first frame.
  void RenderOutsideFrame();
  // The placed glyphs of a line (from GlyphAtlas::Place) at (x, y), a batch per atlas page.
  void DrawGlyphs(const std::vector<PlacedGlyph>& glyphs, float x, float y, std::uint32_t argb);
  DrawCommand::Blend CurrentBlend() const;

  struct CachedImage {
    std::shared_ptr<Texture> texture;
    ImageVersion version;
  };

  SDL_Renderer* renderer_;
  ImageSource& source_;
  bool smooth_;
  std::unordered_map<std::string, CachedImage> images_;
  FontSet fonts_;
  GlyphAtlas atlas_;
  std::vector<PlacedGlyph> placed_;                       // scratch: the line being drawn
  std::unordered_map<std::string, LayoutEntry> layouts_;  // key: font address, width, NUL, text
  std::vector<DrawList::Vertex> glyphVertices_;           // scratch: a line's quads
  std::uint64_t frameNumber_ = 0;
  DrawState state_;
  bool reportedLeftovers_ = false;
  // What the list's commands have set so far this frame: a new target or clip is recorded only when it
  // differs (the list starts on the frame without a clip).
  const Texture* recordedTarget_ = nullptr;
  std::optional<std::array<int, 4>> recordedClip_;
  bool frameOpen_ = false;
  DrawList frame_;
  std::function<void()> beforeDrawingOutsideFrame_;
};

}  // namespace vx2d
