/*
 * Lays out and paints a check button and keeps its pressed and checked state. DrawItem takes the
 * box and caption rectangles from ComputeLayout and hands them to two virtual steps, DrawCheckBox
 * and DrawCheckText, which a derived class can replace. The box needs no bound control, but the
 * caption does, since its text is read from there. A release flips the state that the next
 * painting shows.
 */
#include "hall/controls/check_button.h"

#include <algorithm>

namespace {

constexpr int kCaptionGap = 5;
constexpr ui::Colour kFrameColour{128, 128,
                                  128};  // the shadow of the standard edge, the line of the flat one
constexpr ui::Colour kDarkShadow{64, 64, 64};
constexpr ui::Colour kLight{212, 208, 200};
constexpr ui::Colour kGreyed{192, 192, 192};

// A sunken edge two pixels wide: shadow over dark shadow at the top and left, white over light at the
// bottom and right.
void DrawSunkenEdge(ui::Canvas& canvas, const ui::Rect& box) {
  const auto line = [&canvas](ui::Rect rect, ui::Colour colour) {
    if (!rect.empty()) canvas.FillRect(rect, colour);
  };
  line({box.left, box.top, box.right, box.top + 1}, kFrameColour);
  line({box.left, box.top, box.left + 1, box.bottom}, kFrameColour);
  // White is drawn after the shadow and so wins the two shared corners, bottom left and top right.
  line({box.left, box.bottom - 1, box.right, box.bottom}, ui::kWhite);
  line({box.right - 1, box.top, box.right, box.bottom}, ui::kWhite);
  const ui::Rect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  // The dark lines stop one pixel short, leaving the inner corners to the light lines below.
  line({inner.left, inner.top, inner.right - 1, inner.top + 1}, kDarkShadow);
  line({inner.left, inner.top, inner.left + 1, inner.bottom - 1}, kDarkShadow);
  line({inner.left, inner.bottom - 1, inner.right, inner.bottom}, kLight);
  line({inner.right - 1, inner.top, inner.right, inner.bottom}, kLight);
}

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
  if (IsWindow()) control_->Invalidate();
}

CVXCheckButton::Layout CVXCheckButton::ComputeLayout(const ui::Rect& item, int fontHeight, bool leftText) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
  // 12-pixel font in an item 11 high gives 11.
  const int height = std::clamp(fontHeight, 0, std::max(item.height(), 0));
  // An item 20 high and a height of 12 leave 8 pixels, so the strip starts 4 below the item's top.
  const int top = item.top + (item.height() - height) / 2;
  Layout layout;
  if (leftText) {
    layout.box = {item.right - height, top, item.right, top + height};
    // The max stops a narrow item from giving a caption with its right edge left of its left edge;
    // the caption becomes empty instead, and DrawCheckText skips it.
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
  if (flat_) {
    canvas.FrameRect(box, kFrameColour);
  } else {
    DrawSunkenEdge(canvas, box);
  }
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
