/*
 * Draws images, text, rectangles and surfaces on a cairo context that is either created for a
 * surface or shared with the caller. The drawing methods return early when there is nothing to
 * draw, and otherwise work between cairo_save and cairo_restore, so that a clip, scale, colour or
 * operator set by one call does not reach the next. Text is converted to UTF-8 and laid out by
 * Pango before it is placed.
 */
#include "ui/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/text.h"

namespace ui {
namespace {

// Cairo takes colour parts from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
void SetColour(cairo_t* context, Colour colour) {
  cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// "宋体" is not on a Linux desktop: fontconfig maps the named faces to what is installed, and the CJK
// faces after them keep Chinese text readable whatever the first face covers.
std::string FontFamilies(std::u16string_view face) {
  std::string families = platform::WideToUtf8(face);
  // An empty face adds no comma, so the list then starts with SimSun.
  if (!families.empty()) families += ',';
  families += "SimSun,WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif";
  return families;
}

}  // namespace

Canvas::Canvas(Surface& target) : context_(cairo_create(target.cairo())) {}

// Takes a reference of its own, which the destructor gives back; the caller's reference is left
// alone.
Canvas::Canvas(cairo_t* context) : context_(cairo_reference(context)) {}

Canvas::~Canvas() {
  cairo_destroy(context_);
}

void Canvas::DrawImage(const Image& image, const Rect& destination, std::optional<Rect> source,
                       std::optional<Colour> key) {
  const Rect from = source.value_or(Rect{0, 0, image.width(), image.height()});
  if (destination.empty() || from.empty() || image.width() == 0) return;
  cairo_surface_t* pixels = key ? image.KeyedSurface(*key) : image.pixels().cairo();
  if (!pixels) return;
  cairo_save(context_);
  // The clip is set before the scaling, while coordinates are still those of the destination.
  cairo_rectangle(context_, destination.left, destination.top, destination.width(), destination.height());
  cairo_clip(context_);
  // After these two steps one unit is one source pixel. Source columns 10 to 30 drawn into a
  // destination 40 wide at left 100 give a scale of 2: column 10 lands at 100, and column 30 at
  // 100 + 20 * 2 = 140.
  cairo_translate(context_, destination.left, destination.top);
  cairo_scale(context_, static_cast<double>(destination.width()) / from.width(),
              static_cast<double>(destination.height()) / from.height());
  cairo_set_source_surface(context_, pixels, -from.left, -from.top);
  // Nearest-pixel stretching keeps every pixel either the picture's or the destination's: no blend of the
  // key colour into its neighbours.
  cairo_pattern_set_filter(cairo_get_source(context_), CAIRO_FILTER_NEAREST);
  // Samples that fall just past the image edge repeat the edge pixel instead of being transparent.
  cairo_pattern_set_extend(cairo_get_source(context_), CAIRO_EXTEND_PAD);
  cairo_paint(context_);
  cairo_restore(context_);
}

void Canvas::DrawText(std::u16string_view text, const Rect& rect, const TextStyle& style) {
  if (text.empty() || rect.empty()) return;
  cairo_save(context_);
  cairo_rectangle(context_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(context_);
  PangoLayout* layout = pango_cairo_create_layout(context_);
  PangoFontDescription* font = pango_font_description_new();
  const std::string families = FontFamilies(style.face);
  pango_font_description_set_family(font, families.c_str());
  pango_font_description_set_absolute_size(font, static_cast<double>(style.pixelHeight) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so this one can go at once.
  pango_font_description_free(font);
  const std::string utf8 = platform::WideToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // Wrapped text has a layout width, within which Pango aligns each line. Unwrapped text has none
  // and is aligned by hand below.
  if (style.wrap) {
    pango_layout_set_width(layout, rect.width() * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, style.align == TextAlign::Centre  ? PANGO_ALIGN_CENTER
                                       : style.align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
  } else {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  }
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  int x = rect.left;
  // In a rectangle 100 wide, text 60 wide starts 20 in. Text 140 wide starts at -20, and the clip
  // cuts both ends equally.
  if (!style.wrap && style.align == TextAlign::Centre) x += (rect.width() - width) / 2;
  if (!style.wrap && style.align == TextAlign::Right) x += rect.width() - width;
  int y = rect.top;
  if (style.verticalCentre) y += (rect.height() - height) / 2;
  SetColour(context_, style.colour);
  cairo_move_to(context_, x, y);
  pango_cairo_show_layout(context_, layout);
  g_object_unref(layout);
  cairo_restore(context_);
}

void Canvas::FillRect(const Rect& rect, Colour colour) {
  if (rect.empty()) return;
  cairo_save(context_);
  SetColour(context_, colour);
  cairo_rectangle(context_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(context_);
  cairo_restore(context_);
}

void Canvas::FrameRect(const Rect& rect, Colour colour) {
  if (rect.empty()) return;
  cairo_save(context_);
  SetColour(context_, colour);
  cairo_set_line_width(context_, 1.0);
  // A stroke is centred on its path, so the half pixel makes the line cover whole pixels. For a
  // rectangle from 0 to 10 the path runs from 0.5 to 9.5 and fills pixels 0 and 9, inside the
  // rectangle.
  cairo_rectangle(context_, rect.left + 0.5, rect.top + 0.5, rect.width() - 1.0, rect.height() - 1.0);
  cairo_stroke(context_);
  cairo_restore(context_);
}

void Canvas::DrawSurface(const Surface& source, Point at) {
  if (!source.valid()) return;
  cairo_save(context_);
  cairo_set_source_surface(context_, source.cairo(), at.x, at.y);
  // Replaces the target's pixels, alpha included, instead of blending over them. The rectangle
  // below limits this to the area of the source surface.
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(context_, at.x, at.y, source.width(), source.height());
  cairo_fill(context_);
  cairo_restore(context_);
}

}  // namespace ui
