// Painting through cairo: pictures with a key colour left out, text through pango, rectangles, surfaces.
#pragma once

#include <optional>
#include <string_view>

#include "ui/control.h"
#include "ui/geometry.h"
#include "ui/image.h"

typedef struct _cairo cairo_t;

namespace ui {

struct TextStyle {
  std::u16string_view face = u"宋体";
  int pixelHeight = 12;
  Colour colour = kBlack;
  TextAlign align = TextAlign::Left;
  bool verticalCentre = false;
  bool wrap = false;  // false: one line, cut at the rectangle
};

class Canvas {
 public:
  explicit Canvas(Surface& target);
  explicit Canvas(cairo_t* context);  // borrows a context of a toolkit's draw call
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Draws `source` (the whole picture when empty) stretched into `destination`, leaving out every pixel of
  // `key` so that the destination keeps what was there, as TransparentBlt does.
  void DrawImage(const Image& image, const Rect& destination, std::optional<Rect> source = std::nullopt,
                 std::optional<Colour> key = std::nullopt);
  // Text clipped to `rect`.
  void DrawText(std::u16string_view text, const Rect& rect, const TextStyle& style);
  void FillRect(const Rect& rect, Colour colour);
  void FrameRect(const Rect& rect, Colour colour);
  // Copies a whole surface to `at` in one step.
  void DrawSurface(const Surface& source, Point at);

  cairo_t* cairo() const { return context_; }

 private:
  cairo_t* context_;
};

}  // namespace ui
