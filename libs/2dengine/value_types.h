// The engine's small value classes: rectangles, vectors and colours, as the hall and its effects use them.
// CVXRect, CVXVector and CVXColor are the platform's names, which the hall's code is written against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// An axis-aligned rectangle with float edges. A cleared rectangle holds nothing until the first Encapsulate.
class CVXRect {
 public:
  float left = 0, top = 0, right = 0, bottom = 0;

  CVXRect() = default;
  CVXRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b), clean_(false) {}

  float GetWidth() const { return right - left; }
  float GetHeight() const { return bottom - top; }
  void Clear() { clean_ = true; }
  bool IsClean() const { return clean_; }
  // Grows the rectangle to take in the point (the first point after Clear becomes the whole rectangle).
  void Encapsulate(float x, float y) {
    if (clean_) {
      left = right = x;
      top = bottom = y;
      clean_ = false;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool Contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }

 private:
  bool clean_ = true;
};

class CVXVector {
 public:
  float x = 0, y = 0;

  CVXVector() = default;
  CVXVector(float vx, float vy) : x(vx), y(vy) {}

  CVXVector operator+(const CVXVector& v) const { return {x + v.x, y + v.y}; }
  CVXVector operator-(const CVXVector& v) const { return {x - v.x, y - v.y}; }
  CVXVector operator*(float s) const { return {x * s, y * s}; }
  CVXVector& operator+=(const CVXVector& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  CVXVector& operator-=(const CVXVector& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  CVXVector& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  float Dot(const CVXVector& v) const { return x * v.x + y * v.y; }
  float Length() const { return std::sqrt(x * x + y * y); }
  // Scales to length 1; the zero vector stays zero.
  CVXVector& Normalize() {
    const float length = Length();
    if (length > 0) {
      x /= length;
      y /= length;
    }
    return *this;
  }
  // The direction of this vector in radians (atan2 of y and x), or with another vector the angle between
  // them.
  float Angle() const { return std::atan2(y, x); }
  float Angle(const CVXVector& other) const {
    const float lengths = Length() * other.Length();
    if (lengths == 0) return 0;
    return std::acos(std::clamp(Dot(other) / lengths, -1.0f, 1.0f));
  }
};

// A colour of four float channels, red, green, blue and alpha, each nominally 0..1. Channels may leave that
// range while effects interpolate; GetHWColor clamps them so that no channel spills into its neighbour.
class CVXColor {
 public:
  float r = 0, g = 0, b = 0, a = 0;

  CVXColor() = default;
  CVXColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  explicit CVXColor(std::uint32_t argb) { SetHWColor(argb); }

  CVXColor operator+(const CVXColor& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
  CVXColor operator-(const CVXColor& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
  CVXColor operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  CVXColor& operator+=(const CVXColor& c) {
    r += c.r;
    g += c.g;
    b += c.b;
    a += c.a;
    return *this;
  }

  // 0xAARRGGBB.
  std::uint32_t GetHWColor() const {
    return (Channel(a) << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
  }
  void SetHWColor(std::uint32_t argb) {
    a = static_cast<float>(argb >> 24) / 255.0f;
    r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    b = static_cast<float>(argb & 0xFF) / 255.0f;
  }

 private:
  static std::uint32_t Channel(float value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
};
