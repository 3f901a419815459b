// The skinned push button: a dialog's button that shows one cell of an image strip per state (normal,
// hover, pushed, disabled) and sizes itself to one cell. A cell index of -1 shows the normal cell.
#pragma once

#include <memory>
#include <optional>

#include "ui/control.h"
#include "ui/image.h"

namespace controls {

class SkinButton {
 public:
  // Takes over the dialog's button; false when it does not exist.
  bool SubclassWindow(ui::ControlRef button);
  bool IsWindow() const { return control_.has_value() && control_->exists(); }
  // The button's control (only after SubclassWindow succeeded).
  ui::ControlRef Window() const { return control_.value_or(ui::ControlRef(ui::kNoWindow, 0)); }

  // A strip of cells `cellWidth` pixels wide; a null strip or a width below 1 shows no picture.
  void SetImageList(std::shared_ptr<const ui::Image> strip, int cellWidth);
  void SetImages(const ui::ButtonCells& cells);
  const ui::ButtonCells& GetImages() const { return cells_; }
  const std::shared_ptr<const ui::Image>& ImageList() const { return strip_; }
  int CellWidth() const { return cellWidth_; }

 private:
  void Apply();

  std::optional<ui::ControlRef> control_;
  std::shared_ptr<const ui::Image> strip_;
  int cellWidth_ = 0;
  ui::ButtonCells cells_;  // all -1 until a skin sets them
};

}  // namespace controls
