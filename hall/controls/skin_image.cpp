/*
 * Keeps a picture with its place and draws it scaled to fit; an empty place draws nothing, just
 * like a missing picture.
 */
#include "hall/controls/skin_image.h"

bool CVXImage::Setup(std::shared_ptr<const ui::Image> picture, const ui::Rect& place) {
  place_ = place;
  picture_ = std::move(picture);
  return picture_ != nullptr;
}

void CVXImage::Draw(ui::Canvas& canvas, ui::Colour transparent) const {
  if (picture_ == nullptr || place_.empty()) return;
  canvas.DrawImage(*picture_, place_, std::nullopt, transparent);
}
