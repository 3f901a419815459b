#include "hall/controls/check_button.h"

#include <algorithm>

namespace {

constexpr int kCaptionGap = 5;
constexpr ui::Colour kFrameColour{128, 128, 128};
constexpr ui::Colour kGreyed{192, 192, 192};

}  // namespace

bool CVXCheckButton::Attach(ui::ControlRef button) {
  if (!button.exists()) return false;
  control_ = button;
  return true;
}

void CVXCheckButton::OnLButtonDown() {
  pressed_ = true;
}

void CVXCheckButton::OnLButtonUp() {
  pressed_ = false;
  checked_ = !checked_;
}

CVXCheckButton::Layout CVXCheckButton::ComputeLayout(const ui::Rect& item, int fontHeight, bool leftText) {
  const int height = std::clamp(fontHeight, 0, std::max(item.height(), 0));
  const int top = item.top + (item.height() - height) / 2;
  Layout layout;
  if (leftText) {
    layout.box = {item.right - height, top, item.right, top + height};
    layout.caption = {item.left, top, std::max(item.left, layout.box.left - kCaptionGap), top + height};
  } else {
    layout.box = {item.left, top, item.left + height, top + height};
    layout.caption = {std::min(item.right, layout.box.right + kCaptionGap), top, item.right, top + height};
  }
  return layout;
}

void CVXCheckButton::DrawItem(ui::Canvas& canvas, const ui::Rect& item, int fontHeight, bool leftText,
                              bool enabled) {
  const Layout layout = ComputeLayout(item, fontHeight, leftText);
  DrawCheckBox(canvas, layout.box, enabled);
  DrawCheckText(canvas, layout.caption, fontHeight);
}

void CVXCheckButton::DrawCheckBox(ui::Canvas& canvas, const ui::Rect& box, bool enabled) {
  if (box.empty()) return;
  canvas.FillRect(box, enabled ? ui::kWhite : kGreyed);
  canvas.FrameRect(box, kFrameColour);
  if (!checked_) return;
  // A filled square inside the frame marks the checked state.
  const int inset = std::max(2, box.width() / 4);
  const ui::Rect mark{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
  if (!mark.empty()) canvas.FillRect(mark, enabled ? ui::kBlack : kFrameColour);
}

void CVXCheckButton::DrawCheckText(ui::Canvas& canvas, const ui::Rect& caption, int fontHeight) {
  if (!IsWindow() || caption.empty()) return;
  ui::TextStyle style;
  style.pixelHeight = fontHeight;
  style.colour = textColour_;
  style.verticalCentre = true;
  style.align = align_;
  canvas.DrawText(control_->Text(), caption, style);
}
