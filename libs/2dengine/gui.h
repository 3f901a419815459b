// The engine's GUI: buttons, labels, images and text edits that scripts create by id. The GUI draws them in
// creation order (later ones on top), hit-tests the pointer from the top down, keeps hover, press and
// keyboard focus, and raises GUI events through its host.
//
// Pointer on an element:   down -> kGuiPressed (an edit also takes the keyboard)
//                          up on the same element -> kGuiClicked
// Keyboard in a focused edit: characters, IME commits and pasted text insert at the caret (kGuiTextChanged);
//                          Return raises kGuiTextEnter; Tab moves to the next edit.
#pragma once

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

enum class GuiKind { kButton, kLabel, kImage, kEdit };

// Virtual-key numbers the text edit acts on.
inline constexpr std::uint16_t kVkBack = 0x08;
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkEnd = 0x23;
inline constexpr std::uint16_t kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkRight = 0x27;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkC = 0x43;
inline constexpr std::uint16_t kVkV = 0x56;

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
  std::size_t caret() const { return caret_; }
  // Inserts at the caret as much as the limit allows (control characters dropped); true when the text
  // changed.
  bool Insert(std::u16string_view text);
  bool EraseBefore();
  bool EraseAfter();
  void MoveCaret(int direction);
  void CaretHome() { caret_ = 0; }
  void CaretEnd() { caret_ = text_.size(); }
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
  std::size_t limit_ = 255;
  std::size_t caret_ = 0;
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
  std::size_t Count() const { return elements_.size(); }

  // Pointer input in window coordinates. Down and up answer true when an element took them.
  void PointerMove(float x, float y);
  bool PointerDown(float x, float y);
  bool PointerUp(float x, float y);
  // Keys for the focused edit; true when it takes them. An edit takes every key but Escape, the function
  // keys, Print Screen, Pause and keys with Alt held, which stay the scripts' shortcuts while the user types.
  bool KeyDown(std::uint16_t virtualKey, bool control, bool alt);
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
  bool TakesPointerAt(float x, float y) const { return At(x, y) != nullptr; }

  // Draws every visible element; the caret blinks on `clockMs`.
  void Draw(Canvas& canvas, double clockMs);

 private:
  Widget* At(float x, float y) const;
  Widget* FocusedEdit() const;
  void TextChanged(Widget& edit);
  void DrawButton(Canvas& canvas, const Widget& element);
  void DrawEdit(Canvas& canvas, const Widget& element, double clockMs);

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
};

}  // namespace vx2d
