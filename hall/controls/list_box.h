// The list box with its own text and background colours, answered to the colour request of its control.
#pragma once

#include <optional>

#include "ui/control.h"
#include "ui/geometry.h"

class CVXListBox {
 public:
  CVXListBox() = default;
  virtual ~CVXListBox() = default;

  // Binds to the control and gives it the text colour.
  bool SubclassWindow(ui::ControlRef control);
  bool IsWindow() const { return control_.has_value() && control_->exists(); }

  void SetColours(ui::Colour text, ui::Colour background);
  ui::Colour TextColour() const { return textColour_; }
  ui::Colour BackgroundColour() const { return backgroundColour_; }

 private:
  std::optional<ui::ControlRef> control_;
  ui::Colour textColour_ = ui::kBlack;
  ui::Colour backgroundColour_ = ui::kWhite;
};
