/*
 * Computes the icon pixel by pixel and wraps it in BMP headers, all in memory, with every number
 * written low byte first.
 */
#include "hall/script/hall_icon.h"

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

}  // namespace

std::uint32_t HallIconPixel(int x, int y, int size) {
  // The centre lies between pixels when the size is even. For size 16 it is 7.5 and the radius
  // 5.44: (7, 7) is inside the disc, while (0, 0) is at squared distance 112.5, beyond 29.59.
  const double centre = (size - 1) / 2.0;
  const double dx = x - centre, dy = y - centre, radius = size * 0.34;
  return dx * dx + dy * dy <= radius * radius ? 0xFFF2C230u : 0xFFB3202Au;
}

std::vector<std::uint8_t> HallIconBmp(int size) {
  constexpr std::uint32_t kHeaders = 14 + 40;
  // Four bytes a pixel keep each row a multiple of four, so rows need no padding. Size 16 gives
  // 1024 bytes, 1078 with headers.
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(size) * static_cast<std::uint32_t>(size) * 4;
  std::vector<std::uint8_t> out;
  out.reserve(kHeaders + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, kHeaders + pixelBytes);
  PutU32(out, 0);
  PutU32(out, kHeaders);
  PutU32(out, 40);  // BITMAPINFOHEADER
  PutU32(out, static_cast<std::uint32_t>(size));
  PutU32(out, static_cast<std::uint32_t>(size));  // positive height: rows bottom-up
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, pixelBytes);
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) PutU32(out, HallIconPixel(x, y, size));  // B, G, R, A bytes
  }
  return out;
}
