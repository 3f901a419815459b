/*
 * Gathers a control, an image strip and cell indexes in any order; each setter ends in Apply,
 * which passes all three on, so a skin set before binding appears once the control is bound.
 */
#include "hall/controls/skin_button.h"

bool controls::SkinButton::SubclassWindow(ui::ControlRef button) {
  if (!button.exists()) return false;
  control_ = button;
  Apply();
  return true;
}

void controls::SkinButton::SetImageList(std::shared_ptr<const ui::Image> strip, int cellWidth) {
  if (strip == nullptr || cellWidth < 1) {
    strip_.reset();
    cellWidth_ = 0;
  } else {
    strip_ = std::move(strip);
    cellWidth_ = cellWidth;
  }
  Apply();
}

void controls::SkinButton::SetImages(const ui::ButtonCells& cells) {
  cells_ = cells;
  Apply();
}

void controls::SkinButton::Apply() {
  if (!IsWindow()) return;
  control_->SetBitmap(strip_, cellWidth_, cells_);
}
