// The hall's icon (the window's small icon and the tray's), made in code: a gold disc on a red square.
#pragma once

#include <cstdint>
#include <vector>

// 0xAARRGGBB pixel of the icon at (x, y) for a square of `size` pixels.
std::uint32_t HallIconPixel(int x, int y, int size);
// The icon as a 32-bit BMP file's bytes.
std::vector<std::uint8_t> HallIconBmp(int size);
