/*
 * Encodes captured frames as JPEG files through SDL_image and builds the timestamped names for
 * them.
 */
#include "libs/2dengine/image_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

namespace vx2d {

bool SaveJpeg(const CapturedImage& image, const std::filesystem::path& path, int quality) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    return false;
  }
  // The surface borrows the image's pixels instead of copying them, so the size check above must
  // hold: SDL reads height rows of width * 4 bytes.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels.data()), image.width,
                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return false;
  const bool saved = IMG_SaveJPG(surface, path.c_str(), quality) == 0;
  SDL_FreeSurface(surface);
  return saved;
}

std::string ScreenshotName(const std::tm& local) {
  char name[128];
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(name, sizeof name, "screen\\%02d年%02d月%02d日%02d时%02d分%02d秒.jpg", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

}  // namespace vx2d
