/*
 * Draws the demo's pictures with cairo and Pango, synthesises its two sounds, and returns them as
 * encoded bytes in memory, which WriteArt then puts on disk. Each picture function makes its own
 * Canvas, paints from back to front and ends in Bmp() or Png(), so no drawing state passes between
 * pictures. Bmp() goes through Pixels(), which undoes cairo's premultiplied alpha, then EncodeBmp,
 * which replaces transparency by the key colour; Png() keeps the alpha. Sounds are float samples
 * passed through EncodeWav. FillVertical leaves its path in place so that an outline can follow; a
 * caller that strokes nothing must clear the path before drawing on.
 */
#include "tools/demoart/demo_art.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "platform/little_endian.h"

namespace demoart {
namespace {

// Pango tries these families in order, and the Chinese labels need one that has CJK glyphs. The
// drawn text therefore depends on the fonts installed where the art is made.
constexpr const char* kFont = "WenQuanYi Micro Hei, Noto Sans CJK SC, Droid Sans Fallback, sans";

// Channels run from 0 to 1, as cairo takes them; code that brightens a colour has to cap it
// itself.
struct Rgb {
  double r, g, b;
};

constexpr Rgb Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// A cairo image surface and its drawing context, transparent until drawn on.
class Canvas {
 public:
  // Members are initialised in the order they are declared, so surface_ must stay declared before
  // cr_, which is created from it.
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr_(cairo_create(surface_)) {}
  // The canvas owns both cairo objects; a copy would release them a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Straight (not premultiplied) ARGB, row by row from the top.
  std::vector<std::uint32_t> Pixels() const {
    // Drawing may still be pending; the flush makes the memory current before it is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Cairo may pad its rows, so each row is found by the stride and not by width times four.
    const int stride = cairo_image_surface_get_stride(surface_);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t p = row[x];
        const std::uint32_t a = p >> 24;
        // Cairo stores each colour already multiplied by its alpha. Dividing by alpha restores it,
        // and adding a / 2 rounds to nearest: a stored 64 at alpha 128 becomes (64 * 255 + 64) /
        // 128 = 128. Alpha 0 would divide by zero and has no colour to restore, so it gives 0.
        auto channel = [&](int shift) -> std::uint32_t {
          return a == 0 ? 0 : std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a);
        };
        pixels[static_cast<std::size_t>(y) * width_ + x] =
            a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
      }
    }
    return pixels;
  }

  // The straight colours matter here: a half-covered edge pixel that stays opaque in the BMP keeps
  // its full colour instead of darkening towards black.
  std::vector<std::uint8_t> Bmp() const { return EncodeBmp(width_, height_, Pixels()); }

  std::vector<std::uint8_t> Png() const {
    std::vector<std::uint8_t> bytes;
    // Cairo hands over the PNG in pieces, which are appended in order. The callback is a plain C
    // function pointer, so the lambda captures nothing and gets the vector through `closure`.
    cairo_surface_write_to_png_stream(
        surface_,
        [](void* closure, const unsigned char* data, unsigned int length) {
          auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
          out->insert(out->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
  }

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// The source colour stays set until the next call or pattern replaces it; the current path is not
// touched.
void SetColour(cairo_t* cr, Rgb colour, double alpha = 1.0) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

// Adds a closed outline to the current path without painting it. Angles grow clockwise because y
// points down, and cairo_arc joins each arc to the previous one by a line, which makes the
// straight sides. The new sub-path keeps a line from being drawn from wherever the path stood
// before. `r` should be at most half the shorter side.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

// Fills the current path with a vertical gradient from `top` to `bottom` between heights y0 and y1.
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(pattern, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(pattern, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, pattern);
  // Keeps the path, unlike cairo_fill, so that the caller can stroke the same outline.
  cairo_fill_preserve(cr);
  // The context holds its own reference while the pattern is its source, so this only gives up
  // ours.
  cairo_pattern_destroy(pattern);
}

// The box size w and h counts only for kCentre; left-aligned text ignores it.
enum class Align { kLeft, kCentre };

// Text in the CJK face, `size` pixels high, its top left at (x, y), or centred in the box (x, y, w, h).
void Text(cairo_t* cr, const std::string& text, double x, double y, double size, Rgb colour,
          bool bold = false, Align align = Align::kLeft, double w = 0, double h = 0) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  // An absolute size is in device units, so the text keeps its pixel height whatever the screen
  // resolution set for fonts.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int tw = 0, th = 0;
  // The measure is right only once both font and text are set on the layout.
  pango_layout_get_pixel_size(layout, &tw, &th);
  if (align == Align::kCentre) {
    // Half the spare room goes on each side: text 35 wide in a box of 105 moves right by 35. Text
    // wider than its box gives a negative shift and overhangs evenly.
    x += (w - tw) / 2;
    y += (h - th) / 2;
  }
  SetColour(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// A field's sunken frame on a skin, where the dialog places its edit or combo box.
void FieldFrame(cairo_t* cr, double x, double y, double w, double h) {
  // The frame reaches 2 pixels beyond the given box on each side, so it still shows around a
  // control that covers the box exactly.
  RoundedRect(cr, x - 2, y - 2, w + 4, h + 4, 4);
  SetColour(cr, Hex(0xFFFFFF));
  cairo_fill_preserve(cr);
  SetColour(cr, Hex(0x6E8FB5));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A dialog body: a rounded panel with a title band, magenta (transparent) outside its corners.
void DialogBody(Canvas& canvas, const std::string& title, Rgb band, Rgb top, Rgb bottom) {
  cairo_t* cr = canvas.cr();
  const double w = canvas.width(), h = canvas.height();
  // The half-pixel inset puts the centre of the 1-pixel outline in the middle of a pixel, so the
  // straight edges come out sharp and not smeared over two rows.
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
  FillVertical(cr, 0, h, top, bottom);
  SetColour(cr, Hex(0x0B2036));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The band is a plain rectangle, so it is clipped to the panel's rounded outline; without the
  // clip it would fill the two upper corners that must stay transparent. The restore lifts the
  // clip again.
  cairo_save(cr);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
  cairo_clip(cr);
  cairo_rectangle(cr, 0, 0, w, 38);
  FillVertical(cr, 0, 38, band, Rgb{band.r * 0.7, band.g * 0.7, band.b * 0.7});
  // The path is not part of what cairo_save keeps. Left in place, the band's rectangle would be
  // filled again in the emblem's colour.
  cairo_new_path(cr);
  cairo_restore(cr);
  // A small game-piece emblem beside the title.
  cairo_arc(cr, 24, 19, 10, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xFFD24A));
  cairo_fill(cr);
  cairo_arc(cr, 24, 19, 5, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xC0392B));
  cairo_fill(cr);
  Text(cr, title, 42, 9, 17, Hex(0xFFFFFF), true);
}

// A strip of four button cells side by side: normal, hover, pushed, disabled (the skins' indices 0 to 3).
std::vector<std::uint8_t> ButtonStrip(int cellWidth, int cellHeight, const std::string& label, Rgb base,
                                      bool png = false) {
  Canvas canvas(cellWidth * 4, cellHeight);
  cairo_t* cr = canvas.cr();
  for (int state = 0; state < 4; ++state) {
    const double x = state * cellWidth;
    // Hover brightens the base colour and pushed darkens it. Only brightening can pass 1, hence
    // the caps below: a red of 0.94 times 1.18 is 1.11 and becomes 1.
    const double lift = state == 1 ? 1.18 : state == 2 ? 0.8 : 1.0;
    Rgb face{std::min(1.0, base.r * lift), std::min(1.0, base.g * lift), std::min(1.0, base.b * lift)};
    // The disabled face is the same grey for every button, whatever its base colour.
    if (state == 3) face = Hex(0x9AA4AE);
    // The limit is half the height of the drawn face, which is 2 less than the cell's. It takes
    // effect only in cells lower than 14 pixels; a height of 22 gives min(6, 10) = 6.
    const double r = std::min(6.0, cellHeight / 2.0 - 1);
    // One pixel stays free around the face, so neighbouring cells don't touch and each has
    // transparent corners of its own.
    RoundedRect(cr, x + 1, 1, cellWidth - 2, cellHeight - 2, r);
    FillVertical(cr, 0, cellHeight, face, Rgb{face.r * 0.72, face.g * 0.72, face.b * 0.72});
    // The outline is centred on the edge of the face, so the cell's outermost pixels are about
    // half covered: 0.5 * 0.9 is an alpha near 115, below EncodeBmp's limit of 128, and in a BMP
    // they turn into the key colour.
    SetColour(cr, Hex(0x1B2B3A), 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A pushed button's label or sign moves right and down by one pixel.
    const double press = state == 2 ? 1 : 0;
    const Rgb ink = state == 3 ? Hex(0xE4E8EC) : Hex(0xFFFFFF);
    // These two labels select signs drawn as lines, so they look the same with any font.
    if (label == "x" || label == "-") {
      // The window's own buttons: a cross or a bar.
      cairo_set_line_width(cr, 2);
      SetColour(cr, ink);
      // In a 24 by 22 strip the normal cell's sign is centred at (12, 11); the pushed cell starts
      // at x = 48 and has its sign at (61, 12).
      const double cx = x + cellWidth / 2.0 + press, cy = cellHeight / 2.0 + press;
      if (label == "x") {
        cairo_move_to(cr, cx - 5, cy - 5);
        cairo_line_to(cr, cx + 5, cy + 5);
        cairo_move_to(cr, cx + 5, cy - 5);
        cairo_line_to(cr, cx - 5, cy + 5);
      } else {
        cairo_move_to(cr, cx - 5, cy + 3);
        cairo_line_to(cr, cx + 5, cy + 3);
      }
      cairo_stroke(cr);
    } else {
      Text(cr, label, x + press, press, cellHeight * 0.48, ink, true, Align::kCentre, cellWidth, cellHeight);
    }
  }
  return png ? canvas.Png() : canvas.Bmp();
}

// Little stars and a title over a gradient: the picture behind a banner place.
void BannerPanel(cairo_t* cr, double x, double y, double w, double h, const std::string& line1,
                 const std::string& line2) {
  RoundedRect(cr, x, y, w, h, 6);
  FillVertical(cr, y, y + h, Hex(0x3A7BD5), Hex(0x00D2FF));
  cairo_new_path(cr);
  for (int i = 0; i < 24; ++i) {
    // The multiples wrapped by fmod scatter the stars but give the same picture on every run. With
    // w = 510 star 6 lies at 582 mod 502 + 4 = 84 from the left. The margin of 4 keeps the largest
    // star, of radius 3, inside the panel; w and h must be above 8.
    const double sx = x + std::fmod(i * 97.0, w - 8) + 4, sy = y + std::fmod(i * 53.0, h - 8) + 4;
    cairo_arc(cr, sx, sy, 1 + (i % 3), 0, 2 * std::numbers::pi);
    SetColour(cr, Hex(0xFFFFFF), 0.35 + (i % 4) * 0.1);
    cairo_fill(cr);
  }
  // The two lines get boxes that meet at 0.58 of the height, from 0.18 to 0.58 and from 0.58 to
  // 0.88, so they don't overlap at any panel size.
  Text(cr, line1, x, y + h * 0.18, h * 0.24, Hex(0xFFFFFF), true, Align::kCentre, w, h * 0.4);
  Text(cr, line2, x, y + h * 0.58, h * 0.13, Hex(0xF0F8FF), false, Align::kCentre, w, h * 0.3);
}

// Field captions are part of the picture, while the inputs are laid over the frames, so a frame
// moved here must be moved in the dialog as well. The two frames cover y 188 to 216 and 223 to
// 251, which leaves 7 pixels between them.
std::vector<std::uint8_t> LoginBackground() {
  Canvas canvas(550, 340);
  cairo_t* cr = canvas.cr();
  DialogBody(canvas, "", Hex(0x1F5F99), Hex(0x2A6FB0), Hex(0x123A63));
  BannerPanel(cr, 21, 45, 510, 127, "欢迎来到游戏大厅", "斗地主 · 象棋 · 五子棋 —— 演示平台");
  Text(cr, "帐号：", 92, 192, 15, Hex(0xFFFFFF), true);
  Text(cr, "密码：", 92, 227, 15, Hex(0xFFFFFF), true);
  FieldFrame(cr, 150, 190, 220, 24);
  FieldFrame(cr, 150, 225, 220, 24);
  Text(cr, "记住密码", 178, 257, 13, Hex(0xE6F0FF));
  Text(cr, "自动登录", 288, 257, 13, Hex(0xE6F0FF));
  Text(cr, "演示帐号 demo / demo123", 380, 318, 11, Hex(0xA9C4E4));
  return canvas.Bmp();
}

// No backdrop is painted, so all but the emblem and the letters becomes the key colour, and the
// smooth edges of the letters are cut at half opacity.
std::vector<std::uint8_t> LoginLogo() {
  Canvas canvas(220, 30);
  cairo_t* cr = canvas.cr();
  cairo_arc(cr, 15, 15, 11, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xFFD24A));
  cairo_fill(cr);
  cairo_arc(cr, 15, 15, 5, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xC0392B));
  cairo_fill(cr);
  Text(cr, "游戏大厅 · 登录", 34, 4, 18, Hex(0xFFFFFF), true);
  return canvas.Bmp();
}

// The registration form's rows: label and the place of its input.
struct FormRow {
  const char* label;
  // Top of the input's box; the label is drawn 3 pixels lower to sit level with the text in it.
  int y;
};
// Rows are 34 pixels apart, from 50 to 50 + 9 * 34 = 356. RegistrationBackground recognises the
// last one by its y, so a change to that number has to be made there too.
constexpr FormRow kRegRows[] = {
    {"帐　　号：", 50},  {"密　　码：", 84},  {"确认密码：", 118}, {"昵　　称：", 152}, {"性　　别：", 186},
    {"省　　份：", 220}, {"城　　市：", 254}, {"区　　县：", 288}, {"推 荐 人：", 322}, {"验 证 码：", 356}};

std::vector<std::uint8_t> RegistrationBackground() {
  Canvas canvas(460, 470);
  cairo_t* cr = canvas.cr();
  DialogBody(canvas, "注册新帐号", Hex(0x2C8A5A), Hex(0x2F7D62), Hex(0x15402F));
  for (const FormRow& row : kRegRows) {
    Text(cr, row.label, 40, row.y + 3, 14, Hex(0xFFFFFF), true);
    // The last row's field is 120 wide and ends at x = 250, where the others end at 330.
    FieldFrame(cr, 130, row.y, row.y == 356 ? 120 : 200, 24);
  }
  Text(cr, "帐号 4 到 12 个字符，密码 6 到 20 个字符", 130, 30, 11, Hex(0xCFEBDD));
  Text(cr, "我已阅读并同意用户协议", 152, 391, 13, Hex(0xE8FFF3));
  return canvas.Bmp();
}

std::vector<std::uint8_t> MessageBoxBackground() {
  Canvas canvas(320, 180);
  cairo_t* cr = canvas.cr();
  DialogBody(canvas, "提示", Hex(0xC8602A), Hex(0xFFF6E8), Hex(0xF4DDB8));
  // The message's place in the box (its text control sits just below the title).
  RoundedRect(cr, 12, 31, 296, 94, 6);
  // Partly transparent white lightens the panel and lets its gradient show through. It starts at y
  // = 31 and so also covers the lowest 7 rows of the title band, which ends at 38.
  SetColour(cr, Hex(0xFFFFFF), 0.7);
  cairo_fill(cr);
  return canvas.Bmp();
}

// This window is square: the first rectangle covers the whole canvas, so no pixel is left
// transparent and none gets the key colour.
std::vector<std::uint8_t> UpdaterBackground() {
  Canvas canvas(550, 286);
  cairo_t* cr = canvas.cr();
  cairo_rectangle(cr, 0, 0, 550, 286);
  FillVertical(cr, 0, 286, Hex(0xEAF2FB), Hex(0xC9DCF0));
  // Otherwise the header's gradient would be filled into the whole window's rectangle as well.
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, 550, 30);
  FillVertical(cr, 0, 30, Hex(0x2A6FB0), Hex(0x1B4F82));
  cairo_new_path(cr);
  Text(cr, "游戏平台-更新", 12, 6, 15, Hex(0xFFFFFF), true);
  BannerPanel(cr, 21, 47, 510, 127, "正在为您更新游戏大厅", "更新完成后大厅将自动启动");
  // The bar's groove: the bar picture is drawn into it at (25, 225).
  RoundedRect(cr, 23, 223, 504, 16, 3);
  // The groove is 504 by 16 and the bar 500 by 12, so 2 pixels of it stay visible on each side of
  // the bar.
  SetColour(cr, Hex(0xFFFFFF));
  cairo_fill_preserve(cr);
  SetColour(cr, Hex(0x7C9CC0));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Drawn last so that the border lies over the header too. It still uses the line width of 1 set
  // for the groove.
  cairo_rectangle(cr, 0.5, 0.5, 549, 285);
  SetColour(cr, Hex(0x1B4F82));
  cairo_stroke(cr);
  return canvas.Bmp();
}

// Painted at full length and fully opaque; its size has to match the groove in UpdaterBackground.
std::vector<std::uint8_t> UpdaterBar() {
  Canvas canvas(500, 12);
  cairo_rectangle(canvas.cr(), 0, 0, 500, 12);
  FillVertical(canvas.cr(), 0, 12, Hex(0x7FE07F), Hex(0x1E9E3E));
  return canvas.Bmp();
}

// The lobby's backdrop: a deep gradient with soft light circles.
std::vector<std::uint8_t> LobbyBackground() {
  Canvas canvas(1024, 724);
  cairo_t* cr = canvas.cr();
  cairo_rectangle(cr, 0, 0, 1024, 724);
  FillVertical(cr, 0, 724, Hex(0x1E3A5F), Hex(0x0C1B2E));
  cairo_new_path(cr);
  for (int i = 0; i < 14; ++i) {
    // Fixed multiples again spread the circles: number 6 is centred at 1038 mod 1024 = 14 and 120
    // + 1446 mod 600 = 366, with radius 30 + 22 = 52. Circles near an edge are cut off by the
    // surface.
    const double cx = std::fmod(i * 173.0, 1024), cy = 120 + std::fmod(i * 241.0, 600), r = 30 + (i % 5) * 22;
    // The glow reaches alpha 0 at the same radius as the arc that is filled, so no rim shows.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.6, 0.8, 1.0, 0.12);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.6, 0.8, 1.0, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  return canvas.Png();
}

// A round head picture: a face of its own colour.
std::vector<std::uint8_t> HeadPicture(Rgb skin, Rgb hair, bool smile) {
  Canvas canvas(64, 64);
  cairo_t* cr = canvas.cr();
  cairo_arc(cr, 32, 32, 31, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xDDEEFF));
  cairo_fill(cr);
  cairo_arc(cr, 32, 36, 20, 0, 2 * std::numbers::pi);
  SetColour(cr, skin);
  cairo_fill(cr);
  // From pi to 2 pi is the upper half circle, as y points down; the fill closes it with a straight
  // line. It is painted after the face and hides the top of it.
  cairo_arc(cr, 32, 30, 21, std::numbers::pi, 2 * std::numbers::pi);
  SetColour(cr, hair);
  cairo_fill(cr);
  SetColour(cr, Hex(0x222222));
  cairo_arc(cr, 25, 35, 2.5, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_arc(cr, 39, 35, 2.5, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  if (smile) {
    // This stretch lies on the lower side of the circle, so the mouth's corners turn up.
    cairo_arc(cr, 32, 42, 7, 0.2 * std::numbers::pi, 0.8 * std::numbers::pi);
  } else {
    cairo_move_to(cr, 27, 46);
    cairo_line_to(cr, 37, 46);
  }
  cairo_stroke(cr);
  return canvas.Png();
}

std::vector<std::uint8_t> Spark() {
  Canvas canvas(32, 32);
  // The gradient's radius is half the canvas, so alpha falls to 0 at the middle of each side and
  // the corners stay clear though the whole surface is painted. Half opacity is reached at 0.4 *
  // 16 = 6.4 pixels.
  cairo_pattern_t* glow = cairo_pattern_create_radial(16, 16, 0, 16, 16, 16);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(glow, 0.4, 1, 1, 1, 0.5);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
  cairo_set_source(canvas.cr(), glow);
  cairo_paint(canvas.cr());
  cairo_pattern_destroy(glow);
  return canvas.Png();
}

std::vector<std::uint8_t> Icon() {
  Canvas canvas(128, 128);
  cairo_t* cr = canvas.cr();
  RoundedRect(cr, 4, 4, 120, 120, 24);
  FillVertical(cr, 4, 124, Hex(0x2A6FB0), Hex(0x123A63));
  // Without this the coin's fill would paint the rounded square yellow again.
  cairo_new_path(cr);
  cairo_arc(cr, 64, 64, 40, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xFFD24A));
  cairo_fill(cr);
  cairo_arc(cr, 64, 64, 20, 0, 2 * std::numbers::pi);
  SetColour(cr, Hex(0xC0392B));
  cairo_fill(cr);
  Text(cr, "大厅", 0, 0, 26, Hex(0xFFFFFF), true, Align::kCentre, 128, 128);
  return canvas.Png();
}

// Copies the float's bits unchanged and lets WriteU32 order the bytes: -1.0f is 0xBF800000 and is
// stored as 00 00 80 BF. The offset is not checked; offset + 4 must not pass the end of the
// record.
void PutFloat(std::vector<std::uint8_t>& record, std::size_t offset, float value) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  platform::WriteU32(record.data() + offset, bits);
}

// The particle description of a fountain of golden sparks (the 128-byte little-endian record).
std::vector<std::uint8_t> SparkFountain() {
  std::vector<std::uint8_t> record(128, 0);
  platform::WriteU32(record.data() + 0, 0);   // additive blending
  platform::WriteU32(record.data() + 4, 60);  // particles a second
  PutFloat(record, 8, -1.0f);                 // endless
  PutFloat(record, 12, 0.8f);
  PutFloat(record, 16, 1.6f);
  PutFloat(record, 20, 0.0f);  // straight up
  PutFloat(record, 24, 0.6f);  // spread
  // The three tables fill the rest of the record without a gap: 8 floats from 32, 6 from 64 and 10
  // from 88, ending at 128. One more entry in the last would write past the end. Bytes 28 to 31
  // are not set and stay 0.
  const float speedAndForces[] = {60, 120, 40, 80, 0, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(speedAndForces); ++i) PutFloat(record, 32 + 4 * i, speedAndForces[i]);
  const float sizes[] = {0.9f, 0.2f, 0.2f, 0, 2, 0.5f};
  for (std::size_t i = 0; i < std::size(sizes); ++i) PutFloat(record, 64 + 4 * i, sizes[i]);
  const float colours[] = {1.0f, 0.85f, 0.3f, 1.0f, 1.0f, 0.3f, 0.1f, 0.0f, 0.1f, 0.1f};
  for (std::size_t i = 0; i < std::size(colours); ++i) PutFloat(record, 88 + 4 * i, colours[i]);
  return record;
}

// Notes of a pentatonic tune, each a frequency in hertz (0 a rest), a beat each.
std::vector<float> Tune(int rate) {
  const double notes[] = {523.25, 587.33, 659.25, 783.99, 880.00, 783.99, 659.25, 587.33,
                          523.25, 659.25, 783.99, 1046.5, 880.00, 783.99, 659.25, 0};
  // At 22050 samples a second a beat is 5512 samples, a quarter of a second, and the 16 notes last
  // about 4 seconds.
  const int beat = rate / 4;
  std::vector<float> samples;
  for (double frequency : notes) {
    for (int i = 0; i < beat; ++i) {
      const double t = static_cast<double>(i) / rate;
      // Each note fades to about 5% (e to the -3) by its end. The ramp over the first 200 samples
      // softens the start, so the notes don't click where they meet.
      const double envelope = std::exp(-3.0 * i / beat) * std::min(1.0, i / 200.0);
      const double tone = std::sin(2 * std::numbers::pi * frequency * t) +
                          0.3 * std::sin(2 * std::numbers::pi * frequency * 2 * t);
      // A soft bass on the beat under every note.
      const double bass = 0.4 * std::sin(2 * std::numbers::pi * 130.81 * t) * std::exp(-2.0 * i / beat);
      // The peak cannot exceed 0.25 * 1.3 + 0.2 * 0.4 = 0.405, so EncodeWav never has to clip the
      // tune. A rest silences the tone but keeps the bass.
      samples.push_back(static_cast<float>(0.25 * (frequency > 0 ? tone * envelope : 0) + 0.2 * bass));
    }
  }
  return samples;
}

// A twentieth of a second, 1102 samples at 22050, of a tone that has faded to about 5% at its end,
// so it stops without a second click.
std::vector<float> Click(int rate) {
  std::vector<float> samples(rate / 20);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    samples[i] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 1800 * t) * std::exp(-60 * t));
  }
  return samples;
}

}  // namespace

// `argb` must hold at least width * height pixels; the size is not checked.
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint32_t>& argb) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 550 needs 1650 and takes 1652. The
  // padding stays 0 from the vector's initial fill, as do the header fields not written below,
  // among them the compression, where 0 means none.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> bmp(54 + imageBytes, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  platform::WriteU32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
  // Pixels start after the 14-byte file header and the 40-byte info header.
  platform::WriteU32(&bmp[10], 54);
  platform::WriteU32(&bmp[14], 40);
  platform::WriteU32(&bmp[18], static_cast<std::uint32_t>(width));
  // A positive height tells readers that the rows are stored from the bottom up.
  platform::WriteU32(&bmp[22], static_cast<std::uint32_t>(height));
  platform::WriteU16(&bmp[26], 1);
  platform::WriteU16(&bmp[28], 24);
  platform::WriteU32(&bmp[34], imageBytes);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &bmp[54 + static_cast<std::size_t>(height - 1 - y) * rowBytes];
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = argb[static_cast<std::size_t>(y) * width + x];
      // The format has no alpha, so coverage becomes all or nothing here. An opaque pixel that
      // happens to be 0xFF00FF would also be read as transparent; skins must not use that colour.
      if ((p >> 24) < 128) p = 0xFF00FF;
      // BMP stores blue first, then green and red.
      row[3 * x] = p & 0xFF;
      row[3 * x + 1] = (p >> 8) & 0xFF;
      row[3 * x + 2] = (p >> 16) & 0xFF;
    }
  }
  return bmp;
}

std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int rate) {
  // Two bytes a sample. The WAV sizes are 32-bit fields, so the data has to stay below 4 GB.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> wav(44 + dataBytes, 0);
  std::memcpy(&wav[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the data.
  platform::WriteU32(&wav[4], 36 + dataBytes);
  std::memcpy(&wav[8], "WAVEfmt ", 8);
  platform::WriteU32(&wav[16], 16);
  platform::WriteU16(&wav[20], 1);  // PCM
  platform::WriteU16(&wav[22], 1);  // mono
  platform::WriteU32(&wav[24], static_cast<std::uint32_t>(rate));
  platform::WriteU32(&wav[28], static_cast<std::uint32_t>(rate) * 2);
  platform::WriteU16(&wav[32], 2);
  platform::WriteU16(&wav[34], 16);
  std::memcpy(&wav[36], "data", 4);
  platform::WriteU32(&wav[40], dataBytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A value beyond 1 would not fit in 16 bits after scaling. 1 becomes 32767 and -1 becomes
    // -32767, which is written as 0x8001.
    const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
    platform::WriteU16(&wav[44 + 2 * i],
                       static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped * 32767)));
  }
  return wav;
}

std::vector<ArtFile> MakeDemoArt() {
  // Synthesis and WAV header must use the same rate, or the sounds would play at another speed and
  // pitch.
  constexpr int kRate = 22050;
  return {
      {"res/login/login_bg.bmp", LoginBackground()},
      {"res/login/login_logo.bmp", LoginLogo()},
      {"res/login/btn_min.bmp", ButtonStrip(24, 22, "-", Hex(0x3C7DC4))},
      {"res/login/btn_close.bmp", ButtonStrip(24, 22, "x", Hex(0xC8453A))},
      {"res/login/btn_login.bmp", ButtonStrip(105, 34, "登录", Hex(0xF08A24))},
      {"res/login/btn_register.bmp", ButtonStrip(105, 34, "注册", Hex(0x3C9D5D))},
      {"res/reg/reg_bg.bmp", RegistrationBackground()},
      {"res/reg/btn_ok.bmp", ButtonStrip(96, 32, "注册", Hex(0xF08A24))},
      {"res/reg/btn_clear.bmp", ButtonStrip(96, 32, "重填", Hex(0x3C7DC4))},
      {"res/reg/btn_check.bmp", ButtonStrip(70, 24, "换一个", Hex(0x6A7B8C))},
      {"res/reg/btn_close.bmp", ButtonStrip(24, 22, "x", Hex(0xC8453A))},
      {"res/box/box_bg.bmp", MessageBoxBackground()},
      {"res/box/btn_ok.bmp", ButtonStrip(80, 28, "确定", Hex(0xF08A24))},
      {"res/box/btn_cancel.bmp", ButtonStrip(80, 28, "取消", Hex(0x6A7B8C))},
      {"res/Image/img_updatebk.bmp", UpdaterBackground()},
      {"res/Image/Loading.bmp", UpdaterBar()},
      {"hall/Image/lobby_bg.png", LobbyBackground()},
      {"hall/Image/button.png", ButtonStrip(120, 36, "", Hex(0x2E78C8), true)},
      {"hall/Image/spark.png", Spark()},
      {"hall/Image/spark.psi", SparkFountain()},
      {"hall/Image/head0.png", HeadPicture(Hex(0xF5D0A9), Hex(0x4A3020), true)},
      {"pictures/head1.png", HeadPicture(Hex(0xF1C27D), Hex(0x222222), true)},
      {"pictures/head2.png", HeadPicture(Hex(0xE0AC69), Hex(0xA0522D), false)},
      {"pictures/head3.png", HeadPicture(Hex(0xFFDBAC), Hex(0xD4A017), true)},
      {"sound/bgm.wav", EncodeWav(Tune(kRate), kRate)},
      {"sound/click.wav", EncodeWav(Click(kRate), kRate)},
      {"icon/vxclient.png", Icon()},
  };
}

// Stops at the first file that fails and leaves those already written in place. Existing files are
// overwritten, and `error` is set only on failure.
bool WriteArt(const std::filesystem::path& folder, const std::vector<ArtFile>& files, std::string& error) {
  for (const ArtFile& file : files) {
    const std::filesystem::path target = folder / file.path;
    std::error_code made;
    // The error code keeps this from throwing. It isn't looked at because a folder that could not
    // be made shows up as a failed open below.
    std::filesystem::create_directories(target.parent_path(), made);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // One check covers a failed open, a failed write and bytes still in the buffer, since a stream
    // that has failed stays failed.
    if (!out.flush()) {
      error = "cannot write " + target.string();
      return false;
    }
  }
  return true;
}

}  // namespace demoart
