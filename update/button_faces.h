// The updater's own pictures: the faces of its Min and Close buttons (up, down, focused, disabled side by
// side in one strip) and its window icon, drawn here so that the program needs no picture files of its own.
#pragma once

#include <memory>

#include "ui/image.h"

namespace update {

inline constexpr int kMinFaceWidth = 38;
inline constexpr int kCloseFaceWidth = 46;
inline constexpr int kFaceHeight = 20;

std::shared_ptr<ui::Image> MinButtonFaces();
std::shared_ptr<ui::Image> CloseButtonFaces();
std::shared_ptr<ui::Image> UpdaterIcon();

}  // namespace update
