/*
 * Carries out operations on a dialog's controls by changing or reading the state that the window
 * keeps for each id. A reference holds only a window handle and an id, and both are looked up
 * again on every call, so it may outlive the control. Simple setters pass a small function to
 * Update, which changes the state and then reports the kind of change to the window. Show, Move
 * and SetBitmap do the lookup themselves because they must also repaint an area. Readers go
 * through Query or IndexQuery, which supply the answer when the control is gone.
 */
#include "ui/control.h"

#include <algorithm>

#include "ui/backend.h"
#include "ui/image.h"

namespace ui {
namespace {

// Folds only A to Z and their full-width forms, whose small letters lie 0x20 higher (0xFF21
// becomes 0xFF41). Other letters, such as accented ones, still compare by exact case.
char16_t FoldCase(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit - u'A' + u'a');
  if (unit >= 0xFF21 && unit <= 0xFF3A) return static_cast<char16_t>(unit + 0x20);  // full-width letters
  return unit;
}

// Compares unit by unit after folding, so "AB" begins "abc". An empty prefix matches any text.
bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
  }
  return true;
}

// Runs `change` on the control's state when the window and the control exist, then tells the back end.
template <typename Change>
void Update(Handle handle, int id, ControlChange what, Change&& change) {
  auto window = kit::Find(handle);
  if (!window) return;
  ControlState* control = window->Find(id);
  if (!control) return;
  // `change` returns false when it left the state as it was or refused the operation; the window
  // then hears nothing and does no needless work.
  if (change(*control)) window->Changed(*control, what);
}

// A missing control reads as a value-initialised result: false, 0, an empty string or an empty
// rectangle. `Result` is what the reader returns, so readers must return by value; a reference
// type could not be built from {}.
template <typename Read, typename Result = std::invoke_result_t<Read, const ControlState&>>
Result Query(Handle handle, int id, Read&& read) {
  auto window = kit::Find(handle);
  const ControlState* control = window ? window->Find(id) : nullptr;
  if (!control) return Result{};
  return read(*control);
}

// Query would answer 0 for a missing control, which is a valid item or cell index, so index
// readers use this and get -1.
template <typename Read>
int IndexQuery(Handle handle, int id, Read&& read) {
  auto window = kit::Find(handle);
  const ControlState* control = window ? window->Find(id) : nullptr;
  return control ? read(*control) : -1;
}

// Allows `size` itself, which is right for an insertion position but one past the last existing
// item.
int ClampIndex(int index, int size) {
  return std::clamp(index, 0, size);
}

}  // namespace

bool ControlRef::exists() const {
  return Query(window_, id_, [](const ControlState&) { return true; });
}

std::u16string ControlRef::Text() const {
  return Query(window_, id_, [](const ControlState& c) {
    // A drop-down list reads its text from the selected item and not from `text`, so SetText does
    // not alter what it returns. The lookup relies on the item methods keeping `selection` at -1
    // or inside the list.
    if (c.kind == ControlKind::DropDownList)
      return c.selection >= 0 ? c.items[c.selection] : std::u16string();
    return c.text;
  });
}

void ControlRef::SetText(std::u16string_view text) {
  Update(window_, id_, ControlChange::Text, [&](ControlState& c) {
    c.text = text;
    // Puts the caret behind the new text, with nothing selected; the old positions could lie
    // beyond a shorter text.
    c.selectionStart = c.selectionEnd = static_cast<int>(c.text.size());
    // Text set directly no longer counts as a chosen item, even when it equals one.
    if (c.kind == ControlKind::ComboBox) c.selection = -1;
    return true;
  });
}

void ControlRef::Enable(bool enabled) {
  Update(window_, id_, ControlChange::Enabled, [&](ControlState& c) {
    if (c.enabled == enabled) return false;
    c.enabled = enabled;
    // A disabled button must not keep its pressed or hover state, or it would show it again once
    // enabled.
    if (!enabled) c.pushed = c.hover = false;
    return true;
  });
}

bool ControlRef::IsEnabled() const {
  return Query(window_, id_, [](const ControlState& c) { return c.enabled; });
}

void ControlRef::Show(bool visible) {
  auto window = kit::Find(window_);
  ControlState* control = window ? window->Find(id_) : nullptr;
  // Showing a control that is already visible, or hiding a hidden one, neither notifies the back
  // end nor repaints.
  if (!control || control->visible == visible) return;
  control->visible = visible;
  if (window->native) window->native->ControlChanged(*control, ControlChange::Visible);
  window->Invalidate(control->rect);  // also uncovers what a hidden kit-drawn control covered
}

bool ControlRef::IsVisible() const {
  return Query(window_, id_, [](const ControlState& c) { return c.visible; });
}

void ControlRef::Move(const Rect& rect) {
  auto window = kit::Find(window_);
  ControlState* control = window ? window->Find(id_) : nullptr;
  if (!control) return;
  // The old rectangle is saved before it is overwritten, because both the area left behind and the
  // new one need repainting.
  const Rect old = control->rect;
  control->rect = rect;
  // A bitmap button keeps the size of one cell and takes only the position from `rect`. With cells
  // 40 wide and a strip 20 high, moving to {10, 10, 200, 200} gives {10, 10, 50, 30}.
  if (control->strip && control->cellWidth > 0) {
    control->rect = Rect::FromSize(rect.left, rect.top, control->cellWidth, control->strip->height());
  }
  window->Invalidate(old);
  window->Changed(*control, ControlChange::Rect);
}

Rect ControlRef::GetRect() const {
  return Query(window_, id_, [](const ControlState& c) { return c.rect; });
}

void ControlRef::Invalidate() {
  auto window = kit::Find(window_);
  if (const ControlState* control = window ? window->Find(id_) : nullptr) window->Invalidate(control->rect);
}

void ControlRef::Focus() {
  auto window = kit::Find(window_);
  if (window && window->Find(id_) && window->native) window->native->Focus(id_);
}

void ControlRef::SetLimit(int units) {
  Update(window_, id_, ControlChange::Style, [&](ControlState& c) {
    // A negative limit becomes 0, which means no limit. Text already in the control is not cut.
    c.limit = std::max(units, 0);
    return true;
  });
}

int ControlRef::Limit() const {
  return Query(window_, id_, [](const ControlState& c) { return c.limit; });
}

void ControlRef::SetPassword(bool on) {
  Update(window_, id_, ControlChange::Style, [&](ControlState& c) {
    c.password = on;
    return true;
  });
}

void ControlRef::SetDigitsOnly(bool on) {
  Update(window_, id_, ControlChange::Style, [&](ControlState& c) {
    c.digitsOnly = on;
    return true;
  });
}

void ControlRef::SetTextSelection(int start, int end) {
  Update(window_, id_, ControlChange::TextSelection, [&](ControlState& c) {
    // Both ends are kept within the text, but their order is not changed. With five units, (2, -1)
    // becomes (2, 5) and (9, 3) becomes (5, 3), so users of the selection must accept a start
    // after the end.
    const int length = static_cast<int>(c.text.size());
    c.selectionStart = std::clamp(start, 0, length);
    c.selectionEnd = end < 0 ? length : std::clamp(end, 0, length);
    return true;
  });
}

void ControlRef::ClearTextSelection() {
  Update(window_, id_, ControlChange::Text, [&](ControlState& c) {
    // `low` and `high` are references to the two selection fields, so the text has to be erased
    // before those fields are assigned. For "abcde" with selection (4, 1) they are 1 and 4; "ae"
    // remains with the caret at 1.
    const auto [low, high] = std::minmax(c.selectionStart, c.selectionEnd);
    if (low == high) return false;
    c.text.erase(static_cast<std::size_t>(low), static_cast<std::size_t>(high - low));
    c.selectionStart = c.selectionEnd = low;
    return true;
  });
}

std::pair<int, int> ControlRef::TextSelection() const {
  return Query(window_, id_,
               [](const ControlState& c) { return std::pair(c.selectionStart, c.selectionEnd); });
}

// Reports a change even when the value is the same, unlike Enable.
void ControlRef::SetCheck(bool checked) {
  Update(window_, id_, ControlChange::Check, [&](ControlState& c) {
    c.checked = checked;
    return true;
  });
}

bool ControlRef::IsChecked() const {
  return Query(window_, id_, [](const ControlState& c) { return c.checked; });
}

int ControlRef::AddItem(std::u16string_view text) {
  return InsertItem(-1, text);
}

int ControlRef::InsertItem(int index, std::u16string_view text) {
  // Update runs the function before it returns, so this holds the real position afterwards, or
  // stays -1 when the control is gone.
  int at = -1;
  Update(window_, id_, ControlChange::Items, [&](ControlState& c) {
    const int size = static_cast<int>(c.items.size());
    // A negative index appends and one beyond the end is pulled back to it: in a list of two, 99
    // inserts at 2.
    at = index < 0 ? size : ClampIndex(index, size);
    c.items.insert(c.items.begin() + at, std::u16string(text));
    // Keeps the same item selected when a new one goes in at or before it: selection 1 becomes 2
    // after an insert at 0. No selection, -1, is always below `at` and stays.
    if (c.selection >= at) ++c.selection;
    return true;
  });
  return at;
}

bool ControlRef::DeleteItem(int index) {
  bool deleted = false;
  Update(window_, id_, ControlChange::Items, [&](ControlState& c) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return false;
    c.items.erase(c.items.begin() + index);
    // Deleting the selected item leaves none selected; deleting an earlier one moves the selection
    // down by one so that it still names the same item.
    if (c.selection == index) {
      c.selection = -1;
    } else if (c.selection > index) {
      --c.selection;
    }
    deleted = true;
    return true;
  });
  return deleted;
}

void ControlRef::ClearItems() {
  Update(window_, id_, ControlChange::Items, [](ControlState& c) {
    c.items.clear();
    c.selection = -1;
    return true;
  });
}

int ControlRef::ItemCount() const {
  return Query(window_, id_, [](const ControlState& c) { return static_cast<int>(c.items.size()); });
}

std::u16string ControlRef::ItemText(int index) const {
  // An index outside the list gives an empty string, which looks the same as an item with empty
  // text.
  return Query(window_, id_, [index](const ControlState& c) {
    return index >= 0 && index < static_cast<int>(c.items.size()) ? c.items[index] : std::u16string();
  });
}

std::vector<std::u16string> ControlRef::Items() const {
  return Query(window_, id_, [](const ControlState& c) { return c.items; });
}

void ControlRef::SetSelection(int index) {
  Update(window_, id_, ControlChange::Selection, [&](ControlState& c) {
    // Any index outside the list removes the selection. A combo box also loses its edit text,
    // which would otherwise still show the previous item.
    if (index < 0 || index >= static_cast<int>(c.items.size())) {
      c.selection = -1;
      if (c.kind == ControlKind::ComboBox) c.text.clear();
      return true;
    }
    c.selection = index;
    c.text = c.items[index];
    // Selects the whole copied text, unlike SetText, which leaves only a caret at the end.
    c.selectionStart = 0;
    c.selectionEnd = static_cast<int>(c.text.size());
    return true;
  });
}

int ControlRef::Selection() const {
  return IndexQuery(window_, id_, [](const ControlState& c) { return c.selection; });
}

int ControlRef::FindItemWithPrefix(std::u16string_view prefix, int start) const {
  return IndexQuery(window_, id_, [&](const ControlState& c) {
    const int size = static_cast<int>(c.items.size());
    // As CB_FINDSTRING does: searches after `start` to the end, then wraps round to it; a start outside
    // the list searches it all from the top.
    const int from = start < 0 || start >= size ? -1 : start;
    // Visits each item once, with the start item last: for three items, start 1 gives 2, 0, 1 and
    // start -1 gives 0, 1, 2. An empty list never enters the loop, so there is no division by
    // zero.
    for (int step = 1; step <= size; ++step) {
      const int index = (from + step) % size;
      if (StartsWithFolded(c.items[index], prefix)) return index;
    }
    return -1;
  });
}

// Like the other look setters below, stores the value and reports a change of look without
// comparing it with the old one.
void ControlRef::SetTextColour(Colour colour) {
  Update(window_, id_, ControlChange::Look, [&](ControlState& c) {
    c.textColour = colour;
    return true;
  });
}

void ControlRef::SetTransparent(bool transparent) {
  Update(window_, id_, ControlChange::Look, [&](ControlState& c) {
    c.transparent = transparent;
    return true;
  });
}

void ControlRef::SetAlignment(TextAlign align) {
  Update(window_, id_, ControlChange::Look, [&](ControlState& c) {
    c.align = align;
    return true;
  });
}

void ControlRef::SetWrap(bool wrap) {
  Update(window_, id_, ControlChange::Look, [&](ControlState& c) {
    c.wrap = wrap;
    return true;
  });
}

void ControlRef::SetFont(std::u16string_view face, int pixelHeight) {
  Update(window_, id_, ControlChange::Look, [&](ControlState& c) {
    c.fontFace = face;
    // Keeps the height at one pixel or more, so zero and negative sizes never reach the state.
    c.fontPixels = std::max(pixelHeight, 1);
    return true;
  });
}

void ControlRef::SetBitmap(std::shared_ptr<const Image> strip, int cellWidth, ButtonCells cells) {
  auto window = kit::Find(window_);
  ControlState* control = window ? window->Find(id_) : nullptr;
  if (!control) return;
  const Rect old = control->rect;
  control->strip = std::move(strip);
  // `strip` was moved from on the line above, so the width must come from the control's own
  // pointer. A null strip gives cell width 0, which marks the button as having no picture and
  // leaves its rectangle unchanged.
  control->cellWidth = control->strip ? std::clamp(cellWidth, 0, control->strip->width()) : 0;
  control->cells = cells;
  if (control->strip && control->cellWidth > 0) {
    control->rect = Rect::FromSize(old.left, old.top, control->cellWidth, control->strip->height());
  }
  // Repaints the old area too, since one cell may be smaller than the button was.
  window->Invalidate(old);
  window->Changed(*control, ControlChange::Rect);
}

int ControlRef::ShownCell() const {
  return IndexQuery(window_, id_, [](const ControlState& c) { return c.ShownCell(); });
}

void ControlRef::Navigate(std::u16string_view address) {
  Update(window_, id_, ControlChange::Text, [&](ControlState& c) {
    // Refuses controls of other kinds. The address has its own field and leaves `text` alone,
    // although the change is reported as a text change.
    if (c.kind != ControlKind::WebBanner) return false;
    c.address = address;
    return true;
  });
}

std::u16string ControlRef::Address() const {
  return Query(window_, id_, [](const ControlState& c) { return c.address; });
}

}  // namespace ui
