/*
 * Holds a set of widgets with their text, values and selections, routes pointer, wheel, key and
 * text input to them, reports through host_ what happened, and draws them. elements_ owns the
 * widgets by id, order_ lists the same ids from bottom to top, and focus_, hover_ and pressed_
 * name widgets by id, with 0 for none. Input finds its widget through At or FocusedEdit, changes
 * it through Widget's methods, then raises an event. A handler may call back and destroy widgets,
 * so shared state is set before an event goes out and ids are looked up again where the widget
 * must still exist. Text positions count UTF-16 units, and a UTF-8 copy is kept in step for
 * wrapping and drawing.
 */
#include "libs/2dengine/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace vx2d {
namespace {

// Inset of the text from the edit's box. EditLines, PositionAt, MoveLine, ScrollToCaret and
// DrawEdit must share it, or a click would land beside the character drawn there.
constexpr float kEditPadding = 4;
// One full blink: the caret shows in the first half and is hidden in the second.
constexpr double kCaretPeriodMs = 1000;

// UTF-16 writes a character above U+FFFF as a high unit followed by a low one: U+1F600 is D83D
// DE00. The editing code tests for both halves so as to move over or erase them together.
bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Lighter (amount > 0) or darker shade of a colour, alpha kept.
std::uint32_t Shade(std::uint32_t argb, int amount) {
  std::uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    // Clamped channel by channel, so that a sum past 255 does not carry into the next colour: 0xF0
    // + 30 is 270 and becomes 255.
    const int channel = std::clamp(static_cast<int>((argb >> shift) & 0xFF) + amount, 0, 255);
    out |= static_cast<std::uint32_t>(channel) << shift;
  }
  return out;
}

// KeyDown and KeyUp both ask this, so a key gets the same answer going down and coming up. Chords
// with Alt, Escape, Pause, Print Screen and F1 to F24 are refused and stay with the caller even
// while an edit has the focus.
bool EditTakesKey(std::uint16_t virtualKey, bool alt) {
  constexpr std::uint16_t kVkEscape = 0x1B, kVkPause = 0x13, kVkPrintScreen = 0x2C, kVkF1 = 0x70,
                          kVkF24 = 0x87;
  if (alt) return false;
  return virtualKey != kVkEscape && virtualKey != kVkPause && virtualKey != kVkPrintScreen &&
         !(virtualKey >= kVkF1 && virtualKey <= kVkF24);
}

}  // namespace

// Edits, lists and combo boxes start as opaque black on opaque white; the other kinds keep the
// members' default colours.
Widget::Widget(std::int32_t id, GuiKind kind, const CVXRect& rect) : id_(id), kind_(kind), rect_(rect) {
  if (kind == GuiKind::kEdit || kind == GuiKind::kList || kind == GuiKind::kCombo) {
    textColor_ = 0xFF000000;
    backColor_ = 0xFFFFFFFF;
  }
}

// Must follow every change of text_: EditLines walks both forms side by side to map byte offsets
// to UTF-16 positions, and a stale copy would give wrong lines.
void Widget::SyncUtf8() {
  utf8_ = platform::WideToUtf8(text_);
}

// An edit's text goes through Insert, so the length limit and the character filter hold for it
// too; other kinds store the text as given. Either way the caret ends up behind the text with
// nothing selected. No event is raised.
void Widget::SetText(std::u16string text) {
  text_.clear();
  caret_ = anchor_ = 0;
  scrollX_ = scrollY_ = 0;
  if (kind_ == GuiKind::kEdit) {
    Insert(text);
    // Insert returns before its own sync when it accepts nothing, as for an empty string; without
    // this call the old text would stay in utf8_.
    SyncUtf8();
    return;
  }
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
  SyncUtf8();
}

// Brings the value into the range of the kind and returns true only if the stored value changed.
// With three items, 3 is out of range and becomes -1, no selection. No event is raised here; that
// is left to the caller.
bool Widget::SetValue(std::int32_t value) {
  switch (kind_) {
    case GuiKind::kCheckBox:
      value = value != 0 ? 1 : 0;
      break;
    case GuiKind::kList:
    case GuiKind::kCombo:
      if (value < 0 || static_cast<std::size_t>(value) >= items_.size()) value = -1;
      break;
    case GuiKind::kScrollBar:
      value = std::clamp(value, 0, scrollMax_);
      break;
    default:
      return false;
  }
  if (value == value_) return false;
  value_ = value;
  return true;
}

bool Widget::AddItem(std::u16string text) {
  if (items_.size() >= kMaxItems) return false;
  // Converted before text is moved from. items_ and itemsUtf8_ run parallel, one entry each per
  // item, so they are always changed together.
  itemsUtf8_.push_back(platform::WideToUtf8(text));
  items_.push_back(std::move(text));
  return true;
}

// The selection stays with its item, not with its index. With value_ 4, removing item 2 makes it
// 3, removing item 4 makes it -1, and removing item 5 leaves it alone.
bool Widget::RemoveItem(std::size_t index) {
  if (index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  itemsUtf8_.erase(itemsUtf8_.begin() + static_cast<std::ptrdiff_t>(index));
  if (value_ == static_cast<std::int32_t>(index)) {
    value_ = -1;
  } else if (value_ > static_cast<std::int32_t>(index)) {
    --value_;
  }
  return true;
}

void Widget::ClearItems() {
  items_.clear();
  itemsUtf8_.clear();
  value_ = -1;
  scrollY_ = 0;
}

// A negative maximum becomes 0 and the page is at least 1. The current value is pulled into the
// new range without an event.
void Widget::SetRange(std::int32_t maximum, std::int32_t page) {
  scrollMax_ = std::clamp(maximum, 0, kMaxScroll);
  page_ = std::clamp(page, 1, kMaxScroll);
  value_ = std::clamp(value_, 0, scrollMax_);
}

void Widget::SetScrollY(float y, float contentHeight, float viewHeight) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires. Content
  // of 300 in a view of 100 scrolls from 0 to 200; content of 80 stays at 0.
  scrollY_ = std::clamp(y, 0.0f, std::max(0.0f, contentHeight - viewHeight));
}

// The limit counts UTF-16 units, so a character above U+FFFF uses two. Text that is already longer
// is cut at once, and caret and anchor are pulled back to the new end.
void Widget::SetLimit(std::size_t limit) {
  limit_ = limit;
  if (text_.size() <= limit_) return;
  std::size_t keep = limit_;
  // A cut right behind a high surrogate would leave half a character: with limit 5 and a pair in
  // units 4 and 5, only 4 units are kept.
  if (keep > 0 && IsHighSurrogate(text_[keep - 1])) --keep;
  text_.resize(keep);
  caret_ = std::min(caret_, text_.size());
  anchor_ = std::min(anchor_, text_.size());
  SyncUtf8();
}

// Replaces the selection with what passes the filter and leaves the caret behind it. Control
// characters and surrogates without their partner are dropped; a line feed passes in a multi-line
// edit only. Returns true if the text changed, which also holds when a selection was erased and
// nothing was accepted.
bool Widget::Insert(std::u16string_view text) {
  const bool erased = EraseSelection();
  std::u16string accepted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\r' && multiline_) continue;  // "\r\n" is one line break
    if ((unit < 0x20 && !(unit == u'\n' && multiline_)) || unit == 0x7F) continue;
    const bool pair = IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
    if ((IsHighSurrogate(unit) || IsLowSurrogate(unit)) && !pair) continue;
    const std::size_t width = pair ? 2 : 1;
    // The selection is already gone here, so its room counts as free. The loop stops at the first
    // character that does not fit instead of trying later ones: with one unit left, a pair ends
    // the insertion even if a single letter follows it.
    if (text_.size() + accepted.size() + width > limit_) break;
    accepted += unit;
    if (pair) accepted += text[++i];
  }
  if (accepted.empty()) return erased;
  text_.insert(caret_, accepted);
  caret_ += accepted.size();
  anchor_ = caret_;
  SyncUtf8();
  return true;
}

// SelectionStart is read before caret and anchor change, as both collapse onto it. The editing
// methods call this first, so a selection is erased in place of a neighbouring character.
bool Widget::EraseSelection() {
  if (!HasSelection()) return false;
  const std::size_t from = SelectionStart();
  text_.erase(from, SelectionEnd() - from);
  caret_ = anchor_ = from;
  SyncUtf8();
  return true;
}

bool Widget::EraseBefore() {
  if (EraseSelection()) return true;
  if (caret_ == 0) return false;
  std::size_t from = caret_ - 1;
  // A pair goes as a whole: with "a" and U+1F600 and the caret at 3, unit 2 is a low surrogate, so
  // units 1 and 2 are erased and the caret lands at 1.
  if (from > 0 && IsLowSurrogate(text_[from]) && IsHighSurrogate(text_[from - 1])) --from;
  text_.erase(from, caret_ - from);
  caret_ = anchor_ = from;
  SyncUtf8();
  return true;
}

bool Widget::EraseAfter() {
  if (EraseSelection()) return true;
  if (caret_ >= text_.size()) return false;
  std::size_t count = 1;
  if (IsHighSurrogate(text_[caret_]) && caret_ + 1 < text_.size() && IsLowSurrogate(text_[caret_ + 1]))
    count = 2;
  text_.erase(caret_, count);
  SyncUtf8();
  return true;
}

// Takes any position: one past the end becomes the end, and one in the middle of a surrogate pair
// steps back before it. With select the anchor stays, so the selection runs from there to the
// caret; otherwise the selection ends.
void Widget::PlaceCaret(std::size_t position, bool select) {
  caret_ = std::min(position, text_.size());
  if (caret_ > 0 && caret_ < text_.size() && IsLowSurrogate(text_[caret_]) &&
      IsHighSurrogate(text_[caret_ - 1]))
    --caret_;
  if (!select) anchor_ = caret_;
}

void Widget::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

// Moves by one character, which is two units for a surrogate pair. At either end of the text the
// caret stays where it is.
void Widget::MoveCaret(int direction, bool select) {
  if (HasSelection() && !select) {
    // an arrow without Shift ends the selection at its side
    PlaceCaret(direction < 0 ? SelectionStart() : SelectionEnd());
    return;
  }
  if (direction < 0 && caret_ > 0) {
    --caret_;
    if (caret_ > 0 && IsLowSurrogate(text_[caret_]) && IsHighSurrogate(text_[caret_ - 1])) --caret_;
  } else if (direction > 0 && caret_ < text_.size()) {
    ++caret_;
    if (caret_ < text_.size() && IsLowSurrogate(text_[caret_]) && IsHighSurrogate(text_[caret_ - 1]))
      ++caret_;
  }
  if (!select) anchor_ = caret_;
}

std::u16string Widget::Shown() const {
  if (!password_) return text_;
  std::size_t characters = 0;
  // Low surrogates are not counted, so a pair gives one asterisk. The result can be shorter than
  // text_, and caret positions are therefore no index into it.
  for (char16_t unit : text_) characters += IsLowSurrogate(unit) ? 0 : 1;
  return std::u16string(characters, u'*');
}

// elements_ owns the widget; the returned pointer is borrowed. Lists and combo boxes start with
// -1, nothing selected.
Widget* Gui::Create(GuiKind kind, const CVXRect& rect) {
  const std::int32_t id = nextId_++;
  auto element = std::make_unique<Widget>(id, kind, rect);
  Widget* created = element.get();
  if (kind == GuiKind::kList || kind == GuiKind::kCombo) created->value_ = -1;
  if (kind == GuiKind::kScrollBar || kind == GuiKind::kCheckBox) created->value_ = 0;
  elements_.emplace(id, std::move(element));
  // Above every element of z 0 or less: the new one goes after the last element that is not higher.
  auto at =
      std::find_if(order_.begin(), order_.end(), [this](std::int32_t other) { return Find(other)->z() > 0; });
  // Relies on order_ being sorted by z, which SetZ keeps up. The id must already be in elements_
  // by the time anything walks order_, since Find's result is used there unchecked.
  order_.insert(at, id);
  return created;
}

// The sort is stable, so elements of equal z keep their order. One raised from 0 to 5 lands below
// those already at 5; one lowered from 5 to 0 lands above the others at 0.
void Gui::SetZ(Widget& element, int z) {
  element.z_ = z;
  std::stable_sort(order_.begin(), order_.end(),
                   [this](std::int32_t a, std::int32_t b) { return Find(a)->z() < Find(b)->z(); });
}

// Returns how many elements the group has, whether or not their visibility changed.
std::size_t Gui::ShowGroup(std::int32_t group, bool visible) {
  std::size_t reached = 0;
  for (auto& [id, element] : elements_) {
    if (element->group() != group) continue;
    element->SetVisible(visible);
    // Closed as it is hidden, so that its list does not reappear open when the group is shown
    // again.
    if (!visible && element->open()) element->SetOpen(false);
    ++reached;
  }
  // FocusedEdit is null once the focused edit is hidden, while focus_ still names it. Done after
  // the loop because SetFocus raises events, and a handler that creates or destroys elements would
  // disturb the walk over elements_.
  if (!visible && FocusedEdit() == nullptr && focus_ != 0) SetFocus(0);
  return reached;
}

// An index out of range clears the selection. A list then scrolls just far enough to show the row:
// with rows of 20, a view of 100 and scroll 0, item 7 spans 140 to 160, so the scroll becomes 60.
// No event is raised.
bool Gui::Select(Widget& element, std::int32_t index) {
  if (element.kind() != GuiKind::kList && element.kind() != GuiKind::kCombo) return false;
  element.SetValue(index);
  if (element.kind() == GuiKind::kList && element.value() >= 0) {
    const float row = RowHeight(element), top = row * static_cast<float>(element.value());
    const float view = element.rect().GetHeight(), content = row * static_cast<float>(element.items().size());
    if (top < element.scrollY()) element.SetScrollY(top, content, view);
    if (top + row > element.scrollY() + view) element.SetScrollY(top + row - view, content, view);
  }
  return true;
}

Widget* Gui::Find(std::int32_t id) const {
  auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : found->second.get();
}

// Takes the widget out of lookup and drawing at once, but keeps the object in graveyard_. Code
// further up the call stack, such as a method that raised the event whose handler called this, can
// go on using its pointer or reference.
void Gui::Destroy(std::int32_t id) {
  auto found = elements_.find(id);
  if (found == elements_.end()) return;
  graveyard_.push_back(std::move(found->second));
  elements_.erase(found);
  std::erase(order_, id);
  if (hover_ == id) hover_ = 0;
  // pressed_ stays: the press goes on, and its release is still the GUI's, without a click.
  if (focus_ == id) {
    // The focus is dropped directly and not through SetFocus, so no focus event is raised for a
    // destroyed edit.
    focus_ = 0;
    composition_.clear();
    host_.TextInputFocus(nullptr);
  }
}

void Gui::RemoveAll() {
  // A copy, because Destroy erases from order_ during the loop.
  const std::vector<std::int32_t> all = order_;
  for (std::int32_t id : all) Destroy(id);
  // Unlike a single Destroy, this ends the press as well: the release that follows is no longer
  // the GUI's.
  pressed_ = 0;
  drag_ = DragKind::kNone;
}

// Searches opposite to the drawing order, so the topmost element wins. An open drop-down comes
// first because Draw paints it over everything else.
Widget* Gui::At(float x, float y) const {
  if (Widget* combo = OpenCombo(); combo != nullptr && DropDownRect(*combo).Contains(x, y)) return combo;
  for (auto id = order_.rbegin(); id != order_.rend(); ++id) {
    Widget* element = Find(*id);
    if (element->TakesPointer() && element->rect().Contains(x, y)) return element;
  }
  return nullptr;
}

// Null while the focused edit is hidden or disabled, although focus_ keeps its id. The kind needs
// no check, since SetFocus accepts edits only.
Widget* Gui::FocusedEdit() const {
  Widget* element = Find(focus_);
  return element != nullptr && element->visible() && element->enabled() ? element : nullptr;
}

void Gui::PointerMove(float x, float y) {
  // Runs wherever the pointer is, so a drag goes on after it has left the pressed element.
  if (pressed_ != 0 && drag_ != DragKind::kNone) Drag(x, y);
  Widget* over = At(x, y);
  const std::int32_t overId = over != nullptr ? over->Id() : 0;
  if (overId == hover_) return;
  Widget* left = Find(hover_);
  // Set before the events go out, so that a handler which asks or calls back finds the new state.
  hover_ = overId;
  if (left != nullptr) host_.RaiseGuiEvent(left, over, kGuiMouseLeave);
  // The handler of the leave event may have destroyed the element now under the pointer.
  if (over != nullptr && Find(overId) == over) host_.RaiseGuiEvent(over, left, kGuiMouseEnter);
}

// Returns true if the GUI took the press. An open combo box is dealt with first: a press in its
// list or on its box ends here, while one elsewhere closes the list and still reaches what lies
// under the pointer. Pressing anything but an edit takes the focus away.
bool Gui::PointerDown(float x, float y) {
  drag_ = DragKind::kNone;
  if (Widget* combo = OpenCombo()) {
    combo->SetOpen(false);
    if (DropDownRect(*combo).Contains(x, y)) return PressDropDown(*combo, x, y);
    if (combo->rect().Contains(x, y)) return true;  // a press on an open combo box closes it
  }
  Widget* target = At(x, y);
  SetFocus(target != nullptr && target->kind() == GuiKind::kEdit ? target->Id() : 0);
  // Asked again because the focus events may have destroyed, hidden or moved the first target.
  target = At(x, y);
  if (target == nullptr) return false;
  const std::int32_t id = target->Id();
  pressed_ = id;
  switch (target->kind()) {
    case GuiKind::kEdit:
      target->PlaceCaret(PositionAt(*target, x, y));
      // A negative start tells DrawEdit to begin a new blink, so the caret shows right after the
      // press.
      caretSince_ = -1;
      drag_ = DragKind::kSelection;
      break;
    case GuiKind::kList:
      PressList(*target, x, y);
      break;
    case GuiKind::kScrollBar:
      PressScrollBar(*target, x, y);
      break;
    case GuiKind::kCombo:
      // A combo box without items stays closed.
      target->SetOpen(!target->items().empty());
      break;
    default:
      break;
  }
  // The handlers above may have destroyed it.
  if (Widget* still = Find(id)) host_.RaiseGuiEvent(still, nullptr, kGuiPressed);
  return true;
}

// A press that began on an element makes the release the GUI's too, even if the element is gone by
// now. It counts as a click only if the element still takes the pointer and the release lies
// inside its rectangle.
bool Gui::PointerUp(float x, float y) {
  drag_ = DragKind::kNone;
  if (pressed_ == 0) return false;
  Widget* pressed = Find(pressed_);
  pressed_ = 0;
  if (pressed != nullptr && pressed->TakesPointer() && pressed->rect().Contains(x, y)) {
    const std::int32_t id = pressed->Id();
    host_.RaiseGuiEvent(pressed, nullptr, kGuiClicked);
    // Looked up again, since the click handler may have destroyed it. A check box flips after the
    // click event, so that handler sees the old value and the value event's handler the new one.
    pressed = Find(id);
    if (pressed != nullptr && pressed->kind() == GuiKind::kCheckBox) {
      pressed->SetValue(pressed->value() == 0 ? 1 : 0);
      ValueChanged(*pressed);
    }
  }
  return true;
}

bool Gui::Wheel(float x, float y, float turn) {
  if (Widget* combo = OpenCombo(); combo != nullptr && DropDownRect(*combo).Contains(x, y)) {
    return WheelOn(*combo, turn);
  }
  Widget* target = At(x, y);
  return target != nullptr && WheelOn(*target, turn);
}

Widget* Gui::OpenCombo() const {
  for (const auto& [id, element] : elements_) {
    if (element->open() && element->visible()) return element.get();
  }
  return nullptr;
}

void Gui::ValueChanged(Widget& element) {
  host_.RaiseGuiEvent(&element, nullptr, kGuiValueChanged);
}

// An id that names no edit counts as 0. Setting the same focus again does nothing, so its events
// do not repeat. All state changes before the first event; the loss is reported before the gain,
// and the gain only if the new edit survived the loss handler.
void Gui::SetFocus(std::int32_t id) {
  Widget* next = Find(id);
  if (next != nullptr && next->kind() != GuiKind::kEdit) next = nullptr;
  const std::int32_t nextId = next != nullptr ? next->Id() : 0;
  if (nextId == focus_) return;
  Widget* previous = Find(focus_);
  focus_ = nextId;
  composition_.clear();
  caretSince_ = -1;
  host_.TextInputFocus(next != nullptr ? &next->rect() : nullptr);
  if (previous != nullptr) host_.RaiseGuiEvent(previous, next, kGuiFocusLost);
  if (next != nullptr && Find(nextId) == next) host_.RaiseGuiEvent(next, previous, kGuiFocusGained);
}

// The handler may destroy the edit. Callers still use their reference afterwards, to scroll to the
// caret, which relies on Destroy keeping the object in graveyard_.
void Gui::TextChanged(Widget& edit) {
  caretSince_ = -1;
  host_.RaiseGuiEvent(&edit, nullptr, kGuiTextChanged);
}

bool Gui::KeyUp(std::uint16_t virtualKey, bool alt) {
  return FocusedEdit() != nullptr && EditTakesKey(virtualKey, alt);
}

// Returns true for each key an edit claims, even one that changes nothing, so that typing does not
// also act outside the GUI. Scrolling follows only where EditKey reports a possible caret move.
bool Gui::KeyDown(std::uint16_t virtualKey, bool control, bool alt, bool shift) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr || !EditTakesKey(virtualKey, alt)) return false;
  if (!composition_.empty()) return true;  // the input method has the keys while it composes
  if (EditKey(*edit, virtualKey, control, shift)) ScrollToCaret(*edit);
  return true;
}

// True when the caret may have moved.
bool Gui::EditKey(Widget& edit, std::uint16_t virtualKey, bool control, bool shift) {
  caretSince_ = -1;
  switch (virtualKey) {
    case kVkBack:
      if (edit.EraseBefore()) TextChanged(edit);
      return true;
    case kVkDelete:
      if (edit.EraseAfter()) TextChanged(edit);
      return true;
    case kVkLeft:
    case kVkRight:
      edit.MoveCaret(virtualKey == kVkLeft ? -1 : 1, shift);
      return true;
    case kVkUp:
    case kVkDown:
      MoveLine(edit, virtualKey == kVkUp ? -1 : 1, shift);
      return true;
    case kVkHome:
    case kVkEnd: {
      // A multi-line edit goes to its line's ends, Ctrl to the text's; a one-line edit to the text's.
      std::size_t position = virtualKey == kVkHome ? 0 : edit.text().size();
      if (edit.multiline() && !control) {
        for (const EditLine& line : EditLines(edit)) {
          if (edit.caret() >= line.begin && edit.caret() <= line.end) {
            position = virtualKey == kVkHome ? line.begin : line.end;
            break;
          }
        }
      }
      edit.PlaceCaret(position, shift);
      return true;
    }
    case kVkReturn:
      if (edit.multiline() && !control) {
        if (edit.Insert(u"\n")) TextChanged(edit);
        return true;
      }
      // Reached in a one-line edit, and in a multi-line one with Ctrl held.
      host_.RaiseGuiEvent(&edit, nullptr, kGuiTextEnter);
      return false;
    case kVkTab: {
      // The next edit after this one in drawing order, wrapping around.
      auto at = std::find(order_.begin(), order_.end(), edit.Id());
      // Starting at step 1 and stopping before a full round leaves out the edit itself: from index
      // 2 of 4 the order is 3, 0, 1. If no other edit can take the focus, it stays.
      for (std::size_t step = 1; step < order_.size(); ++step) {
        const std::size_t index = (static_cast<std::size_t>(at - order_.begin()) + step) % order_.size();
        Widget* candidate = Find(order_[index]);
        if (candidate->kind() == GuiKind::kEdit && candidate->visible() && candidate->enabled()) {
          SetFocus(candidate->Id());
          return false;
        }
      }
      return false;
    }
    case kVkA:
      if (control) edit.SelectAll();
      return control;
    case kVkV:
      if (!control) return false;
      {
        const std::u16string pasted = host_.ClipboardText();
        // A one-line edit takes the clipboard up to its first line break: "ab\r\ncd" pastes "ab".
        // Without a break, find_first_of gives npos and substr takes everything. The view points
        // into pasted, which must outlive the Insert.
        const std::u16string_view text =
            edit.multiline() ? std::u16string_view(pasted)
                             : std::u16string_view(pasted).substr(0, pasted.find_first_of(u"\r\n"));
        if (edit.Insert(text)) TextChanged(edit);
      }
      return true;
    case kVkC:
    case kVkX:
      if (!control || edit.password()) return false;  // a password never leaves the edit
      // The selection, or the whole text when nothing is selected.
      host_.SetClipboardText(edit.HasSelection() ? edit.SelectedText() : edit.text());
      // With nothing selected, Ctrl+X copies the whole text but erases none of it.
      if (virtualKey == kVkX && edit.EraseSelection()) TextChanged(edit);
      return true;
  }
  return false;
}

bool Gui::Character(char16_t unit) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr) return false;
  // The typed character takes the place of the composition, which DrawEdit would otherwise go on
  // drawing at the caret.
  composition_.clear();
  if (edit->Insert(std::u16string_view(&unit, 1))) TextChanged(*edit);
  ScrollToCaret(*edit);
  return true;
}

// Hands the string to Insert in one piece, so surrogate pairs arrive together and at most one text
// event is raised for all of it.
bool Gui::SendText(std::u16string_view text) {
  Widget* edit = FocusedEdit();
  if (edit == nullptr) return false;
  if (edit->Insert(text)) TextChanged(*edit);
  ScrollToCaret(*edit);
  return true;
}

void Gui::DropImages() {
  for (auto& [id, element] : elements_) element->SetImage(nullptr);
  // Destroyed widgets still hold their images, so they are freed here too. Pointers to them are
  // invalid from now on.
  graveyard_.clear();
}

// Abandons what is half done: a later release will not count as a click, and an open list closes.
// focus_ and hover_ stay as they are, and no event is raised.
void Gui::Deactivate() {
  pressed_ = 0;
  drag_ = DragKind::kNone;
  composition_.clear();
  if (Widget* combo = OpenCombo()) combo->SetOpen(false);
}

void Gui::DrawButton(Canvas& canvas, const Widget& element) {
  const CVXRect& rect = element.rect();
  if (const Texture* image = element.image()) {
    // The image holds four cells side by side: normal, hover, pushed, disabled.
    int cell = 0;
    if (!element.enabled()) {
      cell = 3;
    } else if (pressed_ == element.Id() && hover_ == element.Id()) {
      // The pushed look needs the pointer to be over the button still: dragged off, it looks
      // normal again, matching a release there that makes no click.
      cell = 2;
    } else if (hover_ == element.Id()) {
      cell = 1;
    }
    // Whole-number division: an image 128 wide gives cells at 0, 32, 64 and 96; with 130 the cells
    // are 32 wide as well and the last two columns go unused.
    const float cellWidth = static_cast<float>(image->width / 4);
    const CVXRect source(cellWidth * cell, 0, cellWidth * (cell + 1), static_cast<float>(image->height));
    canvas.Draw(*image, source, rect);
  } else {
    std::uint32_t back = element.backColor();
    if (!element.enabled()) {
      // Replaces the alpha, so a disabled button is half transparent whatever its own alpha was.
      back = (back & 0x00FFFFFF) | 0x80000000u;
    } else if (pressed_ == element.Id() && hover_ == element.Id()) {
      back = Shade(back, -40);
    } else if (hover_ == element.Id()) {
      back = Shade(back, 30);
    }
    canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), back);
  }
  if (element.utf8().empty()) return;
  int width = 0, height = 0;
  canvas.MeasureText(element.utf8(), element.textSize(), &width, &height);
  // Rounded down so that the text starts on a whole pixel: 40 wide in a button of 75 gives an
  // offset of 17.5, which would blur the glyphs when filtered.
  canvas.DrawText(element.utf8(), std::floor(rect.left + (rect.GetWidth() - static_cast<float>(width)) / 2),
                  std::floor(rect.top + (rect.GetHeight() - static_cast<float>(height)) / 2),
                  element.textSize(),
                  element.enabled() ? element.textColor() : Shade(element.textColor(), -90));
}

// --- edits: layout, caret placement and drawing ---

std::vector<Gui::EditLine> Gui::EditLines(const Widget& edit) const {
  const std::u16string& text = edit.text();
  // A one-line edit always has exactly one line, even when empty, so callers may index lines[0].
  if (!edit.multiline()) return {EditLine{0, text.size()}};
  // Wrap the UTF-8 form, then carry its byte offsets back to UTF-16 positions.
  const std::string& utf8 = edit.utf8();
  // Maps each byte of the UTF-8 form to its UTF-16 position, with one extra entry because a line
  // may end at utf8.size(). For "a大b" it holds 0, 1, 1, 1, 2, 3: the middle character takes three
  // bytes but one unit.
  std::vector<std::size_t> position(utf8.size() + 1, 0);
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool pair = IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
    const std::size_t bytes = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    for (std::size_t k = 0; k < bytes && byte + k <= utf8.size(); ++k) position[byte + k] = i;
    byte += bytes;
    if (pair) ++i;
  }
  // The end offset, and any bytes the loop did not reach, map to the end of the text.
  for (std::size_t k = std::min(byte, utf8.size()); k <= utf8.size(); ++k) position[k] = text.size();
  const float width = edit.rect().GetWidth() - 2 * kEditPadding;
  const int size = edit.textSize();
  std::vector<EditLine> lines;
  // The width is kept at 1 or more, since a box narrower than its two paddings would give a
  // negative one. Advances come from host_, as in TextWidth, so wrapping and caret placement
  // measure alike.
  for (const TextLine& line :
       WrapText(utf8, std::max(width, 1.0f), [&](char32_t c) { return host_.Advance(c, size); })) {
    lines.push_back(EditLine{position[line.begin], position[line.end]});
  }
  return lines;
}

float Gui::TextWidth(const Widget& edit, std::u16string_view text) const {
  float width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Joins the pair into one character: for D83D DE00 this is 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c == U'\n') continue;
    // A password is measured as asterisks, one per character, to match what Shown returns.
    width += host_.Advance(edit.password() ? U'*' : c, edit.textSize());
  }
  return width;
}

// Turns a point in canvas coordinates into a text position by undoing padding and scroll, choosing
// the row, then walking its characters.
std::size_t Gui::PositionAt(const Widget& edit, float x, float y) const {
  const std::vector<EditLine> lines = EditLines(edit);
  std::size_t index = 0;
  if (edit.multiline()) {
    const float row =
        (y - edit.rect().top - kEditPadding + edit.scrollY()) / host_.LineHeight(edit.textSize());
    // Points above the text give the first line and points below it the last. The test for row <=
    // 0 comes before the cast, because converting a negative float to an unsigned type is
    // undefined.
    index = row <= 0 ? 0 : std::min(static_cast<std::size_t>(row), lines.size() - 1);
  }
  const EditLine& line = lines[index];
  const float local = x - edit.rect().left - kEditPadding + edit.scrollX();
  float before = 0;
  for (std::size_t i = line.begin; i < line.end;) {
    const std::size_t next = i + (IsHighSurrogate(edit.text()[i]) && i + 1 < line.end ? 2 : 1);
    const float advance = TextWidth(edit, std::u16string_view(edit.text()).substr(i, next - i));
    // The middle of a character decides on which side the caret goes: with advances of 10, x 14
    // gives position 1 and x 16 gives position 2. Past the last middle it is the line's end.
    if (local < before + advance / 2) return i;
    before += advance;
    i = next;
  }
  return line.end;
}

// Works by geometry: takes the caret's x on its line and asks PositionAt for the same x one row
// on. The column is not remembered, so passing through a short line loses it. Beyond the first or
// last line the caret goes to the start or end of the text.
void Gui::MoveLine(Widget& edit, int direction, bool select) {
  if (!edit.multiline()) {
    edit.PlaceCaret(direction < 0 ? 0 : edit.text().size(), select);
    return;
  }
  const std::vector<EditLine> lines = EditLines(edit);
  std::size_t current = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // No break, so the last match wins: where one line ends at the position the next begins, the
    // caret belongs to the lower line, as in DrawEdit.
    if (edit.caret() >= lines[i].begin && edit.caret() <= lines[i].end) current = i;
  }
  if ((direction < 0 && current == 0) || (direction > 0 && current + 1 >= lines.size())) {
    edit.PlaceCaret(direction < 0 ? 0 : edit.text().size(), select);
    return;
  }
  const float lineHeight = host_.LineHeight(edit.textSize());
  const float x =
      edit.rect().left + kEditPadding - edit.scrollX() +
      TextWidth(
          edit,
          std::u16string_view(edit.text()).substr(lines[current].begin, edit.caret() - lines[current].begin));
  const std::size_t target = direction < 0 ? current - 1 : current + 1;
  // Aims at the middle of the target row, so rounding cannot slip into a neighbour: with lines of
  // 20 and target 2 this is 50 below the text's top, which PositionAt reads as row 2.5 and cuts to
  // 2.
  const float y =
      edit.rect().top + kEditPadding - edit.scrollY() + lineHeight * (static_cast<float>(target) + 0.5f);
  edit.PlaceCaret(PositionAt(edit, x, y), select);
}

void Gui::ScrollToCaret(Widget& edit) {
  if (!edit.multiline()) return;  // a one-line edit scrolls as it draws
  const std::vector<EditLine> lines = EditLines(edit);
  std::size_t current = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (edit.caret() >= lines[i].begin && edit.caret() <= lines[i].end) current = i;
  }
  const float lineHeight = host_.LineHeight(edit.textSize());
  const float view = edit.rect().GetHeight() - 2 * kEditPadding;
  const float content = lineHeight * static_cast<float>(lines.size());
  const float top = lineHeight * static_cast<float>(current);
  if (top < edit.scrollY()) edit.SetScrollY(top, content, view);
  if (top + lineHeight > edit.scrollY() + view) edit.SetScrollY(top + lineHeight - view, content, view);
}

void Gui::DrawEdit(Canvas& canvas, Widget& element, double clockMs) {
  const CVXRect& rect = element.rect();
  canvas.FillRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), element.backColor());
  const bool focused = focus_ == element.Id();
  const std::uint32_t border =
      focused ? element.textColor() : ((element.textColor() & 0x00FFFFFF) | 0x60000000u);
  canvas.DrawRectOutline(rect.left, rect.top, rect.GetWidth(), rect.GetHeight(), 1, border);

  const std::u16string& text = element.text();
  const std::vector<EditLine> lines = EditLines(element);
  const float lineHeight = host_.LineHeight(element.textSize());
  const std::u16string composition = focused ? composition_ : std::u16string();
  const float compositionWidth = TextWidth(element, composition);
  auto widthTo = [&](const EditLine& line, std::size_t position) {
    return TextWidth(element, std::u16string_view(text).substr(line.begin, position - line.begin));
  };
  float originX = rect.left + kEditPadding;
  float firstY = rect.top + kEditPadding - element.scrollY();
  if (!element.multiline()) {
    // Scroll so that the caret and the composition stay inside the box.
    const float inner = rect.GetWidth() - 2 * kEditPadding;
    const float needed = widthTo(lines[0], element.caret()) + compositionWidth;
    // With 100 inside and 130 needed, the text shifts left by 30 and the caret stands at the right
    // edge. The scroll is stored in the element because PositionAt needs it for later clicks.
    element.SetScrollX(needed > inner ? needed - inner : 0);
    originX -= element.scrollX();
    firstY = std::floor(rect.top + (rect.GetHeight() - lineHeight) / 2);
  }

  // One pixel in from the box, so text and selection do not paint over the border drawn above. The
  // PopClip at the end must match it.
  canvas.PushClip(CVXRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1));
  const std::size_t selectionStart = element.SelectionStart(), selectionEnd = element.SelectionEnd();
  float caretX = originX, caretY = firstY;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const EditLine& line = lines[i];
    const float y = firstY + lineHeight * static_cast<float>(i);
    if (y + lineHeight < rect.top || y > rect.bottom) continue;
    if (selectionStart < selectionEnd && selectionStart <= line.end && selectionEnd >= line.begin) {
      const float from = widthTo(line, std::max(selectionStart, line.begin));
      const float to = widthTo(line, std::min(selectionEnd, line.end));
      const float breakWidth = selectionEnd > line.end ? 4 : 0;  // the selection runs on past the line
      canvas.FillRect(originX + from, y, to - from + breakWidth, lineHeight, 0x803399FF);
    }
    const bool caretLine =
        element.caret() >= line.begin && element.caret() <= line.end &&
        (element.caret() < line.end || i + 1 == lines.size() || lines[i + 1].begin > line.end);
    std::u16string shown =
        element.password() ? element.Shown() : text.substr(line.begin, line.end - line.begin);
    if (caretLine) {
      caretX = originX + widthTo(line, element.caret());
      caretY = y;
    }
    if (caretLine && !composition.empty()) {
      // The composition sits at the caret, underlined, pushing the rest of the line along.
      const std::size_t split = element.password() ? shown.size() : element.caret() - line.begin;
      canvas.DrawText(platform::WideToUtf8(shown.substr(0, split)), originX, y, element.textSize(),
                      element.textColor());
      canvas.DrawText(platform::WideToUtf8(composition), caretX, y, element.textSize(), element.textColor());
      canvas.FillRect(caretX, y + lineHeight - 1, compositionWidth, 1, element.textColor());
      canvas.DrawText(platform::WideToUtf8(shown.substr(split)), caretX + compositionWidth, y,
                      element.textSize(), element.textColor());
    } else {
      canvas.DrawText(platform::WideToUtf8(shown), originX, y, element.textSize(), element.textColor());
    }
  }
  if (focused) {
    // The first frame after a reset starts the blink at the current clock: the caret shows from 0
    // to 500 ms, is hidden until 1000, and so on.
    if (caretSince_ < 0) caretSince_ = clockMs;
    if (std::fmod(clockMs - caretSince_, kCaretPeriodMs) < kCaretPeriodMs / 2) {
      canvas.FillRect(caretX + compositionWidth, caretY, 1, lineHeight, element.textColor());
    }
  }
  canvas.PopClip();
}

// Paints from bottom to top along order_, the reverse of At's search, so what is seen on top is
// also what takes the pointer.
void Gui::Draw(Canvas& canvas, double clockMs) {
  for (std::int32_t id : order_) {
    Widget* element = Find(id);
    if (!element->visible()) continue;
    const CVXRect& rect = element->rect();
    switch (element->kind()) {
      case GuiKind::kLabel:
        canvas.DrawText(element->utf8(), rect.left, rect.top, element->textSize(), element->textColor());
        break;
      case GuiKind::kImage:
        if (const Texture* image = element->image()) {
          const CVXRect source(0, 0, static_cast<float>(image->width), static_cast<float>(image->height));
          canvas.Draw(*image, source, rect);
        }
        break;
      case GuiKind::kButton:
        DrawButton(canvas, *element);
        break;
      case GuiKind::kEdit:
        DrawEdit(canvas, *element, clockMs);
        break;
      case GuiKind::kCheckBox:
        DrawCheckBox(canvas, *element);
        break;
      case GuiKind::kList:
        DrawList(canvas, *element);
        break;
      case GuiKind::kScrollBar:
        DrawScrollBar(canvas, *element);
        break;
      case GuiKind::kCombo:
        DrawCombo(canvas, *element);
        break;
    }
  }
  // Last, so that the list lies over every element, whatever the z of its combo box.
  if (const Widget* combo = OpenCombo()) DrawDropDown(canvas, *combo);
}

}  // namespace vx2d
