/*
 * Paints the pictures of the updater's two buttons and its window icon with cairo on in-memory
 * surfaces and returns them as shared images. Both button functions hand a cell width, four
 * background colours and a glyph callback to one template, which paints the cells side by side and
 * strokes whatever path the callback has laid down. The icon is drawn directly on a surface of its
 * own.
 */
#include "update/button_faces.h"

#include <cairo.h>

#include "ui/canvas.h"

namespace update {

namespace {

// Face backgrounds by state: up, down, focused, disabled.
constexpr ui::Colour kFaces[] = {{58, 110, 165}, {30, 70, 120}, {90, 150, 210}, {150, 150, 150}};
constexpr ui::Colour kCloseFaces[] = {{58, 110, 165}, {150, 30, 30}, {210, 60, 60}, {150, 150, 150}};

// The callback only adds path segments around the centre it is given; colour, line width and
// stroke belong to this function. With a width of 38, cell 2 starts at x = 76 and its glyph is
// centred at x = 95.
template <typename DrawGlyph>
std::shared_ptr<ui::Image> Strip(int width, const ui::Colour (&faces)[4], DrawGlyph glyph) {
  ui::Surface strip(width * 4, kFaceHeight);
  ui::Canvas canvas(strip);
  for (int cell = 0; cell < 4; ++cell) {
    const int left = cell * width;
    canvas.FillRect(ui::Rect::FromSize(left, 0, width, kFaceHeight), faces[cell]);
    canvas.FrameRect(ui::Rect::FromSize(left, 0, width, kFaceHeight), {20, 40, 70});
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    // The pushed cell (index 1) has its glyph one pixel lower, at y = 11 instead of 10, so that it
    // looks pressed in.
    glyph(cr, left + width / 2.0, kFaceHeight / 2.0 + (cell == 1 ? 1 : 0));
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return ui::Image::FromSurface(strip);
}

}  // namespace

std::shared_ptr<ui::Image> MinButtonFaces() {
  return Strip(kMinFaceWidth, kFaces, [](cairo_t* cr, double x, double y) {
    cairo_move_to(cr, x - 6, y + 4);
    cairo_line_to(cr, x + 6, y + 4);
  });
}

std::shared_ptr<ui::Image> CloseButtonFaces() {
  return Strip(kCloseFaceWidth, kCloseFaces, [](cairo_t* cr, double x, double y) {
    cairo_move_to(cr, x - 5, y - 5);
    cairo_line_to(cr, x + 5, y + 5);
    cairo_move_to(cr, x + 5, y - 5);
    cairo_line_to(cr, x - 5, y + 5);
  });
}

std::shared_ptr<ui::Image> UpdaterIcon() {
  ui::Surface icon(32, 32);
  ui::Canvas canvas(icon);
  canvas.FillRect({0, 0, 32, 32}, {58, 110, 165});
  cairo_t* cr = canvas.cairo();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, 16, 5);
  cairo_line_to(cr, 16, 22);
  cairo_move_to(cr, 8, 15);
  cairo_line_to(cr, 16, 23);
  cairo_line_to(cr, 24, 15);
  cairo_move_to(cr, 6, 27);
  cairo_line_to(cr, 26, 27);
  // Each move_to began a new subpath, so this one stroke draws the shaft, the arrow head and the
  // base line together.
  cairo_stroke(cr);
  return ui::Image::FromSurface(icon);
}

}  // namespace update
