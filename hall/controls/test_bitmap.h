// Test fixtures: small 24-bit BMP files made pixel by pixel, as skin bitmaps are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "ui/geometry.h"

namespace vxtest {

// Appends the low byte first, as BMP fields are stored: 54 in 4 bytes becomes 54, 0, 0, 0.
inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A bottom-up 24-bit BMP whose pixel (x, y) is `pixel(x, y)`.
inline bool WriteBmp(const std::filesystem::path& path, int width, int height,
                     const std::function<ui::Colour(int, int)>& pixel) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 2 needs 6 bytes and takes 8.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t dataSize = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> file = {'B', 'M'};
  // The pixels follow a 14-byte file header and a 40-byte info header, hence 54; a 2 x 2 picture
  // gives a file of 54 + 16 = 70 bytes.
  PutLittleEndian(file, 54 + dataSize, 4);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, 54, 4);
  PutLittleEndian(file, 40, 4);
  PutLittleEndian(file, static_cast<std::uint32_t>(width), 4);
  PutLittleEndian(file, static_cast<std::uint32_t>(height), 4);
  PutLittleEndian(file, 1, 2);
  PutLittleEndian(file, 24, 2);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, dataSize, 4);
  PutLittleEndian(file, 2835, 4);
  PutLittleEndian(file, 2835, 4);
  PutLittleEndian(file, 0, 4);
  PutLittleEndian(file, 0, 4);
  // A positive height in the header means the bottom row is stored first, so y runs downwards to
  // 0.
  for (int y = height - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < width; ++x) {
      const ui::Colour c = pixel(x, y);
      // 24-bit BMP pixels are stored blue, green, red.
      file.insert(file.end(), {c.blue, c.green, c.red});
      written += 3;
    }
    // Fills the row up to the padded length that dataSize counted.
    for (; written < rowBytes; ++written) file.push_back(0);
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace vxtest
