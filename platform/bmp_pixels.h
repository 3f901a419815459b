// The one rule for the pixels of a BMP file, shared by the dialogs' picture loader and the engine's: a BMP
// has no alpha whatever its depth (8-bit palette, 24-bit, or 32-bit, whose fourth byte is unused, not alpha),
// and magenta (red 255, green 0, blue 255) is the skins' key colour, left out where a picture is drawn.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::uint32_t kBmpKeyRgb = 0xFF00FF;

// Whether the bytes are a BMP file (they start with "BM").
inline bool IsBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

enum class BmpKey {
  kKeep,         // the key colour stays an opaque colour (the dialogs leave it out when they draw)
  kTransparent,  // the key colour becomes a fully transparent pixel (the engine draws by alpha)
};

// The 0xAARRGGBB colour a BMP pixel of these channels stands for.
constexpr std::uint32_t BmpPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, BmpKey key) {
  const std::uint32_t rgb = std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
  if (key == BmpKey::kTransparent && rgb == kBmpKeyRgb) return 0;
  return 0xFF000000u | rgb;
}

}  // namespace platform
