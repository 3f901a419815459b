/*
 * Keeps the two colours whether or not a control is bound; the text colour reaches the control on
 * binding and on later changes.
 */
#include "hall/controls/list_box.h"

bool CVXListBox::SubclassWindow(ui::ControlRef control) {
  if (!control.exists()) return false;
  control_ = control;
  control_->SetTextColour(textColour_);
  return true;
}

void CVXListBox::SetColours(ui::Colour text, ui::Colour background) {
  textColour_ = text;
  backgroundColour_ = background;
  if (IsWindow()) control_->SetTextColour(textColour_);
}
