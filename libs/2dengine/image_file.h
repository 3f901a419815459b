// Writing captured frames to disk.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "libs/2dengine/engine.h"

namespace vx2d {

inline constexpr int kJpegQuality = 90;

// Writes the image as a JPEG file; false when it cannot be encoded or written.
bool SaveJpeg(const CapturedImage& image, const std::filesystem::path& path, int quality = kJpegQuality);

// "screen\<yyyy>年<mm>月<dd>日<hh>时<mm>分<ss>秒.jpg" in UTF-8, the screenshot name of a moment.
std::string ScreenshotName(const std::tm& local);

}  // namespace vx2d
