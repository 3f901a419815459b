/*
 * Holds pictures as 32-bit premultiplied cairo surfaces and reads and writes their pixels
 * directly. Surface owns the cairo object and checks bounds; Image wraps a Surface filled from a
 * file or copied from another one, and derives a version with one colour made transparent. Because
 * cairo may hold drawing back or cache pixels, code that touches memory flushes a surface that may
 * have been drawn on before reading it, and marks it dirty after writing.
 */
#include "ui/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/bmp_pixels.h"

namespace ui {
namespace {

// Checked before cairo is asked for memory: at four bytes a pixel, a surface of this size on both
// sides already takes 1 GiB.
constexpr int kMaxSide = 16384;

// The stride is in bytes and may be larger than width * 4, so the offset is added to the byte
// pointer before the cast. The caller checks y and that the surface exists.
std::uint32_t* Row(cairo_surface_t* surface, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                          static_cast<std::ptrdiff_t>(y) *
                                              cairo_image_surface_get_stride(surface));
}

// Alpha is always full, so no premultiplying is needed: red 0x12, green 0x34, blue 0x56 give
// 0xFF123456.
std::uint32_t Pack(Colour c) {
  return 0xFF000000u | static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

// A premultiplied ARGB32 pixel as the colour it shows.
Colour Unpremultiply(std::uint32_t value) {
  const std::uint32_t alpha = value >> 24;
  if (alpha == 0xFF) {
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
  }
  // Undoes the premultiplying, rounding down: a channel of 64 under alpha 128 gives 64 * 255 / 128
  // = 127. Alpha 0 would divide by zero and yields black; the cap holds back a channel larger than
  // its alpha.
  auto channel = [&](int shift) {
    const std::uint32_t premultiplied = (value >> shift) & 0xFF;
    return static_cast<std::uint8_t>(alpha == 0 ? 0
                                                : std::min<std::uint32_t>(255, premultiplied * 255 / alpha));
  };
  return {channel(16), channel(8), channel(0)};
}

}  // namespace

Surface::Surface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // On failure cairo returns an error object, not null, so the status has to be asked.
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    return;
  }
  surface_ = made;
  width_ = width;
  height_ = height;
  // A new ARGB32 surface starts fully transparent; this makes it opaque. The members must be set
  // first, because Fill reads them.
  Fill(kBlack);
}

Surface::~Surface() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The source is left empty with size 0 x 0, so its destructor releases nothing and its bounds
// checks fail.
Surface::Surface(Surface&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

Surface& Surface::operator=(Surface&& other) noexcept {
  // Without this check, moving a surface onto itself would destroy the pixels it is meant to keep.
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

Colour Surface::Pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
  cairo_surface_flush(surface_);
  return Unpremultiply(Row(surface_, y)[x]);
}

void Surface::ReadRow(int y, std::span<Colour> out) const {
  // Filled first, so early returns and short rows leave black behind: five entries read from a
  // surface three wide get three pixels and two black ones.
  std::fill(out.begin(), out.end(), kBlack);
  if (!surface_ || y < 0 || y >= height_) return;
  cairo_surface_flush(surface_);
  const std::uint32_t* row = Row(surface_, y);
  const std::size_t count = std::min(out.size(), static_cast<std::size_t>(width_));
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t value = row[x];
    if (value >> 24 == 0xFF) {
      // Opaque pixels, nearly all of a skin, need no division; set field by field so the compiler keeps the
      // bytes in registers.
      out[x].red = static_cast<std::uint8_t>(value >> 16);
      out[x].green = static_cast<std::uint8_t>(value >> 8);
      out[x].blue = static_cast<std::uint8_t>(value);
    } else {
      out[x] = Unpremultiply(value);
    }
  }
}

void Surface::SetPixel(int x, int y, Colour colour) {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  cairo_surface_flush(surface_);
  Row(surface_, y)[x] = Pack(colour);
  // Cairo is told about this one pixel only, so it need not treat the rest as changed.
  cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

void Surface::Fill(Colour colour) {
  if (!surface_) return;
  cairo_surface_flush(surface_);
  const std::uint32_t value = Pack(colour);
  // Goes row by row because padding may follow the last pixel of a row.
  for (int y = 0; y < height_; ++y) std::fill_n(Row(surface_, y), width_, value);
  cairo_surface_mark_dirty(surface_);
}

bool Surface::SavePng(const std::filesystem::path& path) const {
  return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> Image::LoadBmp(const std::filesystem::path& path) {
  GError* error = nullptr;
  // The format is found from the file's content, so pictures other than BMP load too. The pixbuf
  // is owned here and must be released on each way out.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    if (error) g_error_free(error);
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  Surface pixels(width, height);
  // The loop below takes one byte per channel, so other sample depths are turned away, as are
  // sizes that Surface refuses.
  if (!pixels.valid() || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    g_object_unref(pixbuf);
    return nullptr;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  // The key colour stays in the pixels: the dialogs take their shapes from it and leave it out when drawing.
  for (int y = 0; y < height; ++y) {
    const guchar* source = data + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t* target = Row(pixels.cairo(), y);
    // Steps by the channel count, so with four channels the alpha byte is passed over unread.
    for (int x = 0; x < width; ++x, source += channels) {
      target[x] = platform::BmpPixel(source[0], source[1], source[2], platform::BmpKey::kKeep);
    }
  }
  cairo_surface_mark_dirty(pixels.cairo());
  g_object_unref(pixbuf);
  return std::make_shared<Image>(std::move(pixels));
}

std::shared_ptr<Image> Image::FromSurface(const Surface& surface) {
  Surface copy(surface.width(), surface.height());
  // An empty source has size 0 x 0, so the copy is invalid too and the result is null.
  if (!copy.valid()) return nullptr;
  cairo_surface_flush(surface.cairo());
  for (int y = 0; y < surface.height(); ++y) {
    // Both surfaces are ARGB32 of the same width, so rows copy as raw bytes with their alpha kept;
    // going by rows lets the strides differ.
    std::memcpy(Row(copy.cairo(), y), Row(surface.cairo(), y), static_cast<std::size_t>(surface.width()) * 4);
  }
  cairo_surface_mark_dirty(copy.cairo());
  return std::make_shared<Image>(std::move(copy));
}

// Keeps one surface, for the latest key. The image owns the result, and a call with another key
// drops the image's reference to the earlier one, so callers should not hold the pointer across
// such a call without a reference of their own.
cairo_surface_t* Image::KeyedSurface(Colour key) const {
  if (keyed_ && keyed_colour_ == key) return keyed_->cairo();
  auto keyed = std::make_unique<Surface>(width(), height());
  // Returning before the cache is touched leaves an earlier keyed surface in place.
  if (!keyed->valid()) return nullptr;
  const std::uint32_t keyValue = Pack(key);
  cairo_surface_flush(pixels_.cairo());
  for (int y = 0; y < height(); ++y) {
    const std::uint32_t* source = Row(pixels_.cairo(), y);
    std::uint32_t* target = Row(keyed->cairo(), y);
    // Pack sets full alpha, so only opaque pixels of exactly the key colour match. Transparent
    // must be 0 in all four bytes, since the colours are premultiplied.
    for (int x = 0; x < width(); ++x) target[x] = source[x] == keyValue ? 0 : source[x];
  }
  cairo_surface_mark_dirty(keyed->cairo());
  keyed_ = std::move(keyed);
  keyed_colour_ = key;
  return keyed_->cairo();
}

}  // namespace ui
