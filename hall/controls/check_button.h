// CVXCheckButton: the owner-drawn check button: a check box square of the font height beside its caption,
// drawn on a transparent background in a text colour. Bound to a dialog's check box by handle only, the
// control keeps its standard look and the kit's check state; DrawItem is what an owner-drawn binding paints.
#pragma once

#include <optional>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/geometry.h"

class CVXCheckButton {
 public:
  CVXCheckButton() = default;
  virtual ~CVXCheckButton() = default;

  bool Attach(ui::ControlRef button);
  bool IsWindow() const { return control_.has_value() && control_->exists(); }
  ui::ControlRef Window() const { return control_.value_or(ui::ControlRef(ui::kNoWindow, 0)); }

  // Mouse handling of the owner-drawn form: a press marks it pressed, the release flips the check state and
  // repaints the button.
  void OnLButtonDown();
  void OnLButtonUp();

  struct Layout {
    ui::Rect box;
    ui::Rect caption;
  };
  // The item rectangle shrunk vertically to the font height, centred; the box a square of that height at the
  // right end with the left-text style, else at the left end; the caption the rest, 5 pixels from the box.
  static Layout ComputeLayout(const ui::Rect& item, int fontHeight, bool leftText);
  void DrawItem(ui::Canvas& canvas, const ui::Rect& item, int fontHeight, bool leftText, bool enabled);

  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }
  bool IsPressed() const { return pressed_; }
  void SetTextColour(ui::Colour colour) { textColour_ = colour; }
  ui::Colour TextColour() const { return textColour_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }
  bool IsTransparent() const { return transparent_; }
  void SetAlignment(ui::TextAlign align) { align_ = align; }
  // The flat style: the box is framed by one line instead of a sunken edge.
  void SetFlat(bool flat) { flat_ = flat; }
  bool IsFlat() const { return flat_; }

 protected:
  virtual void DrawCheckBox(ui::Canvas& canvas, const ui::Rect& box, bool enabled);
  virtual void DrawCheckText(ui::Canvas& canvas, const ui::Rect& caption, int fontHeight);

 private:
  std::optional<ui::ControlRef> control_;
  bool checked_ = false;
  bool pressed_ = false;
  bool transparent_ = true;
  bool flat_ = false;
  ui::Colour textColour_ = ui::kWhite;
  ui::TextAlign align_ = ui::TextAlign::Left;
};
