// The engine's GUI: buttons, labels, images, check boxes, lists, scroll bars, combo boxes and one- or
// multi-line text edits that scripts create by id. The GUI draws them by z-order, then creation order (later
// ones on top), hit-tests the pointer from the top down, keeps hover, press and keyboard focus, and raises
// GUI events through its host. An open combo box's drop-down lies above everything.
//
// Pointer on an element:   down -> kGuiPressed (an edit also takes the keyboard and places its caret; a
//                          drag selects); up on the same element -> kGuiClicked (a check box toggles,
//                          kGuiValueChanged); a list selects the row pressed, a scroll bar moves its thumb
//                          (kGuiValueChanged); the wheel scrolls the list, edit or bar under the pointer.
// Keyboard in a focused edit: characters, IME commits and pasted text replace the selection at the caret
//                          (kGuiTextChanged); Shift with the arrows, Home and End selects, Ctrl+A selects
//                          all, Ctrl+C / Ctrl+X / Ctrl+V copy, cut and paste; Return raises kGuiTextEnter
//                          (a multi-line edit takes it as a line break, Ctrl+Return raises it); Tab moves
//                          to the next edit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/event.h"
#include "libs/2dengine/value_types.h"

namespace vx2d {

enum class GuiKind { kButton, kLabel, kImage, kEdit, kCheckBox, kList, kScrollBar, kCombo };

// Virtual-key numbers the text edit acts on.
inline constexpr std::uint16_t kVkBack = 0x08;
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkEnd = 0x23;
inline constexpr std::uint16_t kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkUp = 0x26;
inline constexpr std::uint16_t kVkRight = 0x27;
inline constexpr std::uint16_t kVkDown = 0x28;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkA = 0x41;
inline constexpr std::uint16_t kVkC = 0x43;
inline constexpr std::uint16_t kVkV = 0x56;
inline constexpr std::uint16_t kVkX = 0x58;

// The most items a list or combo box holds, and the widest scroll range.
inline constexpr std::size_t kMaxItems = 1000000;
inline constexpr std::int32_t kMaxScroll = 1 << 30;

// One element of the GUI (a button, label, image or text edit).
class Widget : public GuiElement {
 public:
  Widget(std::int32_t id, GuiKind kind, const CVXRect& rect);

  std::int32_t Id() const override { return id_; }

  GuiKind kind() const { return kind_; }
  const CVXRect& rect() const { return rect_; }
  void SetRect(const CVXRect& rect) { rect_ = rect; }
  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Labels let the pointer through to what lies below.
  bool TakesPointer() const { return visible_ && enabled_ && kind_ != GuiKind::kLabel; }
  int z() const { return z_; }
  std::int32_t group() const { return group_; }
  void SetGroup(std::int32_t group) { group_ = group; }

  // Check boxes: 0 or 1. Lists and combo boxes: the selected item, -1 for none. Scroll bars: the position,
  // 0..scrollMax.
  std::int32_t value() const { return value_; }
  // Holds the value to its range; true when it changed.
  bool SetValue(std::int32_t value);
  // Lists and combo boxes.
  const std::vector<std::u16string>& items() const { return items_; }
  const std::string& ItemUtf8(std::size_t index) const { return itemsUtf8_[index]; }
  bool AddItem(std::u16string text);
  bool RemoveItem(std::size_t index);
  void ClearItems();
  // Scroll bars: the range and the part of it one page shows.
  std::int32_t scrollMax() const { return scrollMax_; }
  std::int32_t page() const { return page_; }
  void SetRange(std::int32_t maximum, std::int32_t page);
  // Lists, multi-line edits and open combo boxes: how far their content is scrolled, in pixels.
  float scrollY() const { return scrollY_; }
  void SetScrollY(float y, float contentHeight, float viewHeight);
  float scrollX() const { return scrollX_; }
  void SetScrollX(float x) { scrollX_ = x; }
  bool open() const { return open_; }
  void SetOpen(bool open) { open_ = open; }

  const std::u16string& text() const { return text_; }
  const std::string& utf8() const { return utf8_; }
  // Replaces the text (cut to the edit limit); the caret goes to the end.
  void SetText(std::u16string text);
  int textSize() const { return textSize_; }
  void SetTextSize(int size) { textSize_ = size; }
  std::uint32_t textColor() const { return textColor_; }
  std::uint32_t backColor() const { return backColor_; }
  void SetColors(std::uint32_t text, std::uint32_t back) {
    textColor_ = text;
    backColor_ = back;
  }
  const Texture* image() const { return image_.get(); }
  void SetImage(SharedTexture image) { image_ = std::move(image); }

  // Text edits.
  bool password() const { return password_; }
  void SetPassword(bool password) { password_ = password; }
  std::size_t limit() const { return limit_; }
  void SetLimit(std::size_t limit);
  bool multiline() const { return multiline_; }
  void SetMultiline(bool multiline) { multiline_ = multiline; }
  std::size_t caret() const { return caret_; }
  // The selection runs from the anchor to the caret; empty when they meet.
  std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
  std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  std::u16string SelectedText() const {
    return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
  }
  // Replaces the selection with as much of the text as the limit allows (control characters dropped, line
  // feeds kept in a multi-line edit); true when the text changed.
  bool Insert(std::u16string_view text);
  bool EraseSelection();
  bool EraseBefore();
  bool EraseAfter();
  // Moves the caret one character; `select` keeps the anchor where it was.
  void MoveCaret(int direction, bool select = false);
  // Puts the caret at a UTF-16 position (held to the text and off the middle of a surrogate pair).
  void PlaceCaret(std::size_t position, bool select = false);
  void SelectAll();
  // What the edit shows: the text, or as many stars.
  std::u16string Shown() const;

 private:
  void SyncUtf8();

  std::int32_t id_;
  GuiKind kind_;
  CVXRect rect_;
  bool visible_ = true;
  bool enabled_ = true;
  std::u16string text_;
  std::string utf8_;
  int textSize_ = 14;
  std::uint32_t textColor_ = 0xFFFFFFFF;
  std::uint32_t backColor_ = 0xFF3C6E9E;
  SharedTexture image_;
  bool password_ = false;
  bool multiline_ = false;
  std::size_t limit_ = 255;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  int z_ = 0;
  std::int32_t group_ = 0;
  std::int32_t value_ = 0;
  std::vector<std::u16string> items_;
  std::vector<std::string> itemsUtf8_;
  std::int32_t scrollMax_ = 100;
  std::int32_t page_ = 10;
  float scrollY_ = 0;
  float scrollX_ = 0;
  bool open_ = false;

  friend class Gui;  // keeps z_ with the drawing order
};

class GuiHost {
 public:
  virtual ~GuiHost() = default;
  virtual void RaiseGuiEvent(Widget* sender, Widget* second, GuiEventCode code) = 0;
  // The focused edit's rectangle while an edit has the keyboard (the input method places its window there),
  // null when none has.
  virtual void TextInputFocus(const CVXRect* editRect) = 0;
  virtual std::u16string ClipboardText() = 0;
  virtual void SetClipboardText(std::u16string_view text) = 0;
  // Text metrics of the default font at a pixel size, for caret placement and line layout.
  virtual float Advance(char32_t character, int size) = 0;
  virtual float LineHeight(int size) = 0;
};

class Gui {
 public:
  explicit Gui(GuiHost& host) : host_(host) {}

  Widget* Create(GuiKind kind, const CVXRect& rect);
  Widget* Find(std::int32_t id) const;
  // Takes the element out at once; its memory goes at the next Collect, so a handler of its own event may
  // destroy it safely.
  void Destroy(std::int32_t id);
  void Collect() { graveyard_.clear(); }
  // Every element goes (at the next Collect), as if each were destroyed.
  void RemoveAll();
  std::size_t Count() const { return elements_.size(); }

  // Pointer input in window coordinates. Down, up and the wheel answer true when an element took them.
  void PointerMove(float x, float y);
  bool PointerDown(float x, float y);
  bool PointerUp(float x, float y);
  // `turn`: 120 a notch, positive away from the user (scrolls up).
  bool Wheel(float x, float y, float turn);
  // Keys for the focused edit; true when it takes them. An edit takes every key but Escape, the function
  // keys, Print Screen, Pause and keys with Alt held, which stay the scripts' shortcuts while the user types.
  bool KeyDown(std::uint16_t virtualKey, bool control, bool alt, bool shift = false);
  bool KeyUp(std::uint16_t virtualKey, bool alt);
  bool Character(char16_t unit);
  void SetComposition(std::u16string composition) { composition_ = std::move(composition); }
  const std::u16string& Composition() const { return composition_; }
  // Text as if typed into the focused edit; false when no edit has the keyboard.
  bool SendText(std::u16string_view text);
  // The window lost the focus: presses and compositions end.
  void Deactivate();
  // Lets go of every element's image (the renderer is going).
  void DropImages();

  void SetFocus(std::int32_t id);
  std::int32_t Focus() const { return focus_; }
  // Elements with a higher z lie above those with a lower one (all start at 0); equal ones keep their order.
  void SetZ(Widget& element, int z);
  // Shows or hides every element of a group; the number of elements it reached.
  std::size_t ShowGroup(std::int32_t group, bool visible);
  // Selects a list's or combo box's item and, for a list, scrolls it into view.
  bool Select(Widget& element, std::int32_t index);
  // The row height of a list or drop-down at the element's text size.
  float RowHeight(const Widget& element) const { return host_.LineHeight(element.textSize()) + 4; }
  bool TakesPointerAt(float x, float y) const { return At(x, y) != nullptr; }

  // Draws every visible element; the caret blinks on `clockMs`.
  void Draw(Canvas& canvas, double clockMs);

 private:
  // A line of an edit as laid out: UTF-16 positions [begin, end) and where it starts.
  struct EditLine {
    std::size_t begin, end;
  };

  Widget* At(float x, float y) const;
  Widget* FocusedEdit() const;
  Widget* OpenCombo() const;
  void TextChanged(Widget& edit);
  void ValueChanged(Widget& element);
  // Edits.
  std::vector<EditLine> EditLines(const Widget& edit) const;
  float TextWidth(const Widget& edit, std::u16string_view text) const;
  std::size_t PositionAt(const Widget& edit, float x, float y) const;
  void MoveLine(Widget& edit, int direction, bool select);
  void ScrollToCaret(Widget& edit);
  bool EditKey(Widget& edit, std::uint16_t virtualKey, bool control, bool shift);
  // Lists, scroll bars and combo boxes (gui_widgets.cpp).
  bool PressList(Widget& list, float x, float y);
  bool PressScrollBar(Widget& bar, float x, float y);
  bool PressDropDown(Widget& combo, float x, float y);
  void Drag(float x, float y);
  bool WheelOn(Widget& element, float turn);
  CVXRect DropDownRect(const Widget& combo) const;
  void DrawButton(Canvas& canvas, const Widget& element);
  void DrawEdit(Canvas& canvas, Widget& element, double clockMs);
  void DrawCheckBox(Canvas& canvas, const Widget& element);
  void DrawList(Canvas& canvas, const Widget& element);
  void DrawScrollBar(Canvas& canvas, const Widget& element);
  void DrawCombo(Canvas& canvas, const Widget& element);
  void DrawDropDown(Canvas& canvas, const Widget& combo);

  GuiHost& host_;
  std::map<std::int32_t, std::unique_ptr<Widget>> elements_;
  std::vector<std::int32_t> order_;  // drawing order, bottom first
  std::vector<std::unique_ptr<Widget>> graveyard_;
  std::int32_t nextId_ = 1;
  std::int32_t hover_ = 0;
  std::int32_t pressed_ = 0;
  std::int32_t focus_ = 0;
  std::u16string composition_;
  double caretSince_ = 0;
  // A drag in progress: a scroll thumb (of a bar or a list) or an edit's selection.
  enum class DragKind { kNone, kThumb, kSelection };
  DragKind drag_ = DragKind::kNone;
  float dragOffset_ = 0;
};

// Where a scroll thumb lies in its track: the thumb is as long as the page is of the whole (at least 12
// pixels) and placed by the value.
CVXRect ScrollThumb(const CVXRect& track, bool vertical, float maximum, float page, float value);

}  // namespace vx2d
