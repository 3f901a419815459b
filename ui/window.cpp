/*
 * Holds a window's controls as plain state and turns user input into changes of that state and
 * dialog notifications. Input enters through the User methods, which update the ControlState first
 * and call Command afterwards where the dialog must hear of it, so a handler sees the new state.
 * Deliver passes messages to the dialog; Paint lets the dialog draw first and puts the kit-drawn
 * controls over it. The native part, which may be null, is told of changes and repaints. The order
 * of controls_ is the stacking order for both painting and hit testing.
 */
#include "ui/window.h"

#include <algorithm>

#include "ui/canvas.h"
#include "ui/dialog.h"

namespace ui {
namespace {

constexpr Colour kButtonFace{225, 225, 225};
constexpr Colour kButtonEdge{112, 112, 112};
constexpr Colour kDisabledText{160, 160, 160};
constexpr Colour kWindowFace{240, 240, 240};

// Accepts ASCII digits only; digits of other scripts fail.
bool IsDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

}  // namespace

// A missing pushed cell falls back to the normal cell, not to the hover cell. The result is still
// negative when normal is.
int ControlState::ShownCell() const {
  // Disabled, else pushed while held, else hover, else normal; a state at -1 shows the normal cell.
  int cell = -1;
  if (!enabled) {
    cell = cells.disabled;
  } else if (pushed && hover) {
    cell = cells.pushed;
  } else if (hover) {
    cell = cells.hover;
  }
  return cell >= 0 ? cell : cells.normal;
}

Window::Window(Handle handle, Dialog* dialog, Handle owner, bool modal)
    : handle_(handle), dialog_(dialog), owner_(owner), modal_(modal) {}

// The first control wins when an id occurs twice. The pointer refers into controls_, so
// UserInsertText looks the control up again after its notification.
ControlState* Window::Find(int id) {
  auto found =
      std::find_if(controls_.begin(), controls_.end(), [id](const ControlState& c) { return c.id == id; });
  return found == controls_.end() ? nullptr : &*found;
}

void Window::AddControl(const ControlTemplate& row) {
  ControlState control;
  control.id = row.id;
  control.kind = row.kind;
  control.text = row.text;
  control.rect = row.rect;
  control.visible = !(row.styles & kStyleHidden);
  control.enabled = !(row.styles & kStyleDisabled);
  control.password = row.styles & kStylePassword;
  control.digitsOnly = row.styles & kStyleDigitsOnly;
  control.noClipboard = row.styles & kStyleNoClipboard;
  control.isDefault = row.styles & kStyleDefault;
  control.leftText = row.styles & kStyleLeftText;
  control.transparent = row.styles & kStyleTransparent;
  control.wrap = row.styles & kStyleMultiline;
  control.align = (row.styles & kStyleCentre)  ? TextAlign::Centre
                  : (row.styles & kStyleRight) ? TextAlign::Right
                                               : TextAlign::Left;
  if (control.kind == ControlKind::WebBanner) control.address = row.text;
  controls_.push_back(std::move(control));
}

void Window::Changed(ControlState& control, ControlChange change) {
  if (native) native->ControlChanged(control, change);
  if (control.KitDrawn()) Invalidate(control.rect);
}

std::intptr_t Window::Deliver(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  if (!dialog_) return 0;
  switch (message) {
    case kWmCommand:
      // Undoes MakeCommandParam: 0x03000005 is control 5 with code 0x300. Ids keep 16 bits, so -1
      // would arrive as 65535.
      dialog_->OnCommand(static_cast<int>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF));
      return 0;
    case kWmTimer:
      dialog_->OnTimer(static_cast<int>(wParam));
      return 0;
    case kWmClose:
      dialog_->OnClose();
      return 0;
    default:
      return dialog_->OnMessage(message, wParam, lParam);
  }
}

// Static text lets the mouse through to what lies beneath. Disabled controls are still found, so
// they cover the ones below and block a background drag.
ControlState* Window::HitTest(Point client) {
  // The last control of the table lies on top.
  for (auto control = controls_.rbegin(); control != controls_.rend(); ++control) {
    if (control->visible && control->rect.Contains(client) && control->kind != ControlKind::StaticText) {
      return &*control;
    }
  }
  return nullptr;
}

// Only push buttons carry hover; any other control clears it. Returning early on an unchanged id
// avoids a repaint on each mouse move.
void Window::SetHover(ControlState* control) {
  const int id = control && control->kind == ControlKind::PushButton ? control->id : 0;
  if (id == hoverId_) return;
  if (ControlState* old = Find(hoverId_)) {
    old->hover = false;
    Invalidate(old->rect);
  }
  hoverId_ = id;
  if (ControlState* now = Find(id)) {
    now->hover = true;
    Invalidate(now->rect);
  }
}

void Window::UserMouseMove(Point client) {
  if (disabledCount > 0 || !dialog_) return;
  ControlState* control = HitTest(client);
  // While a button is held only that button shows hover, so moving off it shows it raised again.
  if (capturedId_ != 0 && (!control || control->id != capturedId_)) control = nullptr;
  SetHover(control);
}

// Runs even while the window is disabled, so that its hover can still go out.
void Window::UserMouseLeave() {
  SetHover(nullptr);
}

void Window::UserMouseDown(Point client) {
  if (disabledCount > 0 || !dialog_) return;
  ControlState* control = HitTest(client);
  if (!control) {
    if (dragByBackground && native) native->BeginMoveDrag(client);
    return;
  }
  if (!control->enabled) return;
  if (control->kind == ControlKind::PushButton || control->kind == ControlKind::CheckBox) {
    // A button is drawn down only with hover also set, so a press without an earlier move needs
    // this.
    SetHover(control);
    control->pushed = true;
    capturedId_ = control->id;
    Invalidate(control->rect);
  }
  if (native) native->Focus(control->id);
}

void Window::UserMouseUp(Point client) {
  if (capturedId_ == 0) return;
  ControlState* control = Find(capturedId_);
  // The capture and the pushed look end before the checks below, so a window disabled during the
  // press is not left with a held button.
  capturedId_ = 0;
  if (!control) return;
  control->pushed = false;
  Invalidate(control->rect);
  // A click counts only when the release is over the control that took the press.
  if (disabledCount > 0 || !dialog_ || !control->enabled || !control->visible ||
      !control->rect.Contains(client)) {
    return;
  }
  if (control->kind == ControlKind::CheckBox) {
    UserToggle(control->id, !control->checked);
  } else {
    Command(control->id, kBnClicked);
  }
}

// Works by position, so a control lying over this one's centre takes the click, and a hidden or
// disabled one is not activated.
void Window::UserClick(int controlId) {
  ControlState* control = Find(controlId);
  if (!control) return;
  const Point centre = control->rect.centre();
  UserMouseMove(centre);
  UserMouseDown(centre);
  UserMouseUp(centre);
}

void Window::UserKeyDown(int virtualKey, int controlId) {
  if (disabledCount > 0 || !dialog_) return;
  // The dialog sees the key first; true from it stops the default handling.
  if (dialog_->OnKeyDown(virtualKey, controlId)) return;
  if (virtualKey == kVkReturn) {
    auto button =
        std::find_if(controls_.begin(), controls_.end(), [](const ControlState& c) { return c.isDefault; });
    // With no default button Enter sends kIdOk, even if no control has that id.
    const int id = button != controls_.end() ? button->id : kIdOk;
    ControlState* target = Find(id);
    // As a dialog does: a disabled default button swallows Enter.
    if (!target || target->enabled) Command(id, kBnClicked);
  } else if (virtualKey == kVkEscape) {
    // Escape sends this whether or not a Cancel button exists or is enabled.
    Command(kIdCancel, kBnClicked);
  }
}

// Filters first and applies the limit to what is left, counted in UTF-16 units; limit 0 means
// none. With limit 5, 4 units present and 1 replaced, 3 are kept and 2 fit, so a digits-only field
// takes 12 from a1b23.
std::u16string Window::FilterInsertion(const ControlState& control, std::size_t currentLength,
                                       std::size_t replacedLength, std::u16string_view insertion,
                                       bool pasted) {
  if (pasted && control.noClipboard) return {};
  std::u16string accepted;
  for (char16_t unit : insertion) {
    if (unit == u'\r' || unit == u'\n') continue;  // one-line fields
    if (control.digitsOnly && !IsDigit(unit)) continue;
    accepted.push_back(unit);
  }
  if (control.limit > 0) {
    // The inner min keeps the unsigned subtraction from wrapping.
    const std::size_t kept = currentLength - std::min(replacedLength, currentLength);
    const std::size_t room = kept >= static_cast<std::size_t>(control.limit) ? 0 : control.limit - kept;
    if (accepted.size() > room) {
      accepted.resize(room);
      // Never leave half a surrogate pair behind.
      if (!accepted.empty() && accepted.back() >= 0xD800 && accepted.back() <= 0xDBFF) accepted.pop_back();
    }
  }
  return accepted;
}

void Window::UserInsertText(int controlId, std::u16string_view text, bool pasted) {
  ControlState* control = Find(controlId);
  if (!control || !control->HasEditField() || !control->enabled || disabledCount > 0 || !dialog_) return;
  const auto length = control->text.size();
  // The selection may run backwards, with its start after its end; min and max sort it, and both
  // ends are held within the text.
  const std::size_t start =
      std::min<std::size_t>(std::min(control->selectionStart, control->selectionEnd), length);
  const std::size_t end =
      std::min<std::size_t>(std::max(control->selectionStart, control->selectionEnd), length);
  const std::u16string accepted = FilterInsertion(*control, length, end - start, text, pasted);
  if (accepted.empty() && start == end) return;
  std::u16string edited = control->text;
  edited.replace(start, end - start, accepted);
  const int caret = static_cast<int>(start + accepted.size());
  UserEditedText(controlId, std::move(edited));
  // The notification may have changed the text or the controls, so the control is found again and
  // the caret held within the new length.
  if (ControlState* after = Find(controlId)) {
    after->selectionStart = after->selectionEnd = std::min<int>(caret, static_cast<int>(after->text.size()));
  }
}

// Stores the text as it is, without filter or enabled check. Unchanged text returns early and
// raises no notification.
void Window::UserEditedText(int controlId, std::u16string text) {
  ControlState* control = Find(controlId);
  if (!control || control->text == text) return;
  control->text = std::move(text);
  const int end = static_cast<int>(control->text.size());
  control->selectionStart = std::min(control->selectionStart, end);
  control->selectionEnd = std::min(control->selectionEnd, end);
  if (control->kind == ControlKind::ComboBox) {
    control->selection = -1;  // typing leaves the list without a selected item
    Command(controlId, kCbnEditChange);
  } else {
    Command(controlId, kEnChange);
  }
}

void Window::UserMovedSelection(int controlId, int start, int end) {
  ControlState* control = Find(controlId);
  if (!control || !control->HasEditField()) return;
  const int length = static_cast<int>(control->text.size());
  control->selectionStart = std::clamp(start, 0, length);
  control->selectionEnd = std::clamp(end, 0, length);
}

// The item's text is stored before Command, so the handler reads the new choice. Choosing the same
// item again notifies again.
void Window::UserSelectItem(int controlId, int index) {
  ControlState* control = Find(controlId);
  if (!control || !control->enabled || disabledCount > 0 || !dialog_) return;
  if (index < 0 || index >= static_cast<int>(control->items.size())) return;
  control->selection = index;
  control->text = control->items[index];
  control->selectionStart = control->selectionEnd = static_cast<int>(control->text.size());
  if (native) native->ControlChanged(*control, ControlChange::Selection);
  Command(controlId, kCbnSelChange);
}

void Window::UserToggle(int controlId, bool checked) {
  ControlState* control = Find(controlId);
  if (!control || control->kind != ControlKind::CheckBox) return;
  if (!control->enabled || disabledCount > 0 || !dialog_) {
    // A native widget that flipped anyway is put back.
    if (native) native->ControlChanged(*control, ControlChange::Check);
    return;
  }
  control->checked = checked;
  if (native) native->ControlChanged(*control, ControlChange::Check);
  Command(controlId, kBnClicked);
}

// Whether the window goes is up to the dialog's OnClose; nothing is destroyed here.
void Window::UserClose() {
  if (disabledCount > 0 || !dialog_) return;
  Deliver(kWmClose, 0, 0);
}

void Window::UserMovedWindow(Point topLeft) {
  rect = Rect::FromSize(topLeft.x, topLeft.y, rect.width(), rect.height());
}

void Window::UserMinimised(bool isMinimised) {
  minimised = isMinimised;
}

// The parameter hides the window's own rect member here.
void Window::Invalidate(const Rect& rect) {
  if (native && !rect.empty()) native->Invalidate(rect);
}

void Window::Paint(Canvas& canvas) {
  if (!dialog_) return;
  dialog_->OnPaint(canvas);
  for (const ControlState& control : controls_) {
    if (!control.visible || !control.KitDrawn()) continue;
    TextStyle style;
    style.face = control.fontFace;
    style.pixelHeight = control.fontPixels;
    style.colour = control.enabled ? control.textColour : kDisabledText;
    style.align = control.align;
    style.wrap = control.wrap;
    if (control.kind == ControlKind::StaticText) {
      // Opaque text covers what OnPaint drew under it; transparent text keeps it.
      if (!control.transparent) canvas.FillRect(control.rect, kWindowFace);
      canvas.DrawText(control.text, control.rect, style);
      continue;
    }
    const int cell = control.ShownCell();
    if (control.strip && control.cellWidth > 0 && cell >= 0) {
      // The strip holds only whole cells; an index beyond them shows nothing, as an image list draws nothing
      // for an image it does not have.
      if (cell < control.strip->width() / control.cellWidth) {
        // A strip 90 wide with cells of 30 has cells 0 to 2: cell 2 starts at x 60, and cell 3
        // draws nothing.
        const Rect source =
            Rect::FromSize(cell * control.cellWidth, 0, control.cellWidth, control.strip->height());
        canvas.DrawImage(*control.strip, control.rect, source, kMagenta);
      }
      continue;
    }
    // The same test as in ShownCell, so a held button looks raised while the mouse is off it.
    const bool down = control.pushed && control.hover;
    canvas.FillRect(control.rect, down ? kButtonEdge : kButtonFace);
    canvas.FrameRect(control.rect, control.isDefault ? kBlack : kButtonEdge);
    style.align = TextAlign::Centre;
    style.verticalCentre = true;
    canvas.DrawText(control.text, down ? control.rect.Offset(1, 1) : control.rect, style);
  }
}

}  // namespace ui
