// Pictures and off-screen surfaces; both are 32-bit cairo image surfaces underneath.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A surface that can be drawn on through a Canvas and read pixel by pixel.
class Surface {
 public:
  // An opaque black surface; an empty one when the size is not positive or too large.
  Surface(int width, int height);
  ~Surface();
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool valid() const { return surface_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Black outside the surface.
  Colour Pixel(int x, int y) const;
  // The first out.size() pixels of row y (black beyond the surface): one pass for a whole row.
  void ReadRow(int y, std::span<Colour> out) const;
  void SetPixel(int x, int y, Colour colour);  // nothing outside the surface
  void Fill(Colour colour);
  bool SavePng(const std::filesystem::path& path) const;

  cairo_surface_t* cairo() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// A loaded picture, shared between whoever draws it.
class Image {
 public:
  // Null when the file is missing or not a picture gdk-pixbuf can read.
  static std::shared_ptr<Image> LoadBmp(const std::filesystem::path& path);
  // A copy of a surface's pixels.
  static std::shared_ptr<Image> FromSurface(const Surface& surface);

  int width() const { return pixels_.width(); }
  int height() const { return pixels_.height(); }
  Colour Pixel(int x, int y) const { return pixels_.Pixel(x, y); }
  const Surface& pixels() const { return pixels_; }

  // The picture with every pixel of `key` made fully transparent; made once per key colour and kept.
  cairo_surface_t* KeyedSurface(Colour key) const;

  explicit Image(Surface pixels) : pixels_(std::move(pixels)) {}

 private:
  Surface pixels_;
  mutable std::optional<Colour> keyed_colour_;
  mutable std::unique_ptr<Surface> keyed_;
};

}  // namespace ui
