// Test fixtures: small BMP files of every depth a skin or an engine image comes in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// A bottom-up BMP file of `rows` (top row first) of 0xXXRRGGBB values, at 8 bits per pixel (a palette of the
// colours used), 24 or 32. XX is written as the fourth byte of 32-bit pixels and dropped otherwise.
inline std::string BmpFile(const std::vector<std::vector<std::uint32_t>>& rows, int bitsPerPixel) {
  const auto height = static_cast<std::uint32_t>(rows.size());
  const auto width = static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size());
  std::vector<std::uint32_t> palette;
  if (bitsPerPixel == 8) {
    for (const auto& row : rows) {
      for (std::uint32_t pixel : row) {
        bool known = false;
        for (std::uint32_t entry : palette) known = known || entry == (pixel & 0xFFFFFF);
        if (!known) palette.push_back(pixel & 0xFFFFFF);
      }
    }
  }
  const std::uint32_t rowBytes = (width * static_cast<std::uint32_t>(bitsPerPixel) / 8 + 3) & ~3u;
  const auto dataOffset = static_cast<std::uint32_t>(54 + palette.size() * 4);
  std::string file = "BM";
  auto put = [&file](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(dataOffset + rowBytes * height, 4);
  put(0, 4);
  put(dataOffset, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(static_cast<std::uint32_t>(bitsPerPixel), 2);
  put(0, 4);  // no compression
  put(rowBytes * height, 4);
  put(2835, 4);
  put(2835, 4);
  put(static_cast<std::uint32_t>(palette.size()), 4);
  put(0, 4);
  for (std::uint32_t entry : palette) put(entry, 4);  // blue, green, red, 0
  for (std::uint32_t y = height; y-- > 0;) {
    const std::size_t rowStart = file.size();
    for (std::uint32_t pixel : rows[y]) {
      if (bitsPerPixel == 8) {
        std::uint32_t index = 0;
        while (palette[index] != (pixel & 0xFFFFFF)) ++index;
        put(index, 1);
      } else {
        put(pixel, bitsPerPixel / 8);
      }
    }
    file.resize(rowStart + rowBytes, '\0');
  }
  return file;
}

// A 24-bit BMP file of `width` by `height` pixels all of one colour.
inline std::string SolidBmpFile(int width, int height, std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue) {
  const std::uint32_t pixel = std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
  return BmpFile(std::vector<std::vector<std::uint32_t>>(
                     static_cast<std::size_t>(height),
                     std::vector<std::uint32_t>(static_cast<std::size_t>(width), pixel)),
                 24);
}

}  // namespace platform::testing
