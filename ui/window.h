// Inside the kit: the state of one window and its controls, shared by both back ends. The model is the
// truth; a back end mirrors it into native widgets and reports the user's input back through the
// User* operations, which apply the same filters and send the same notifications on both back ends.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/ui.h"

namespace ui {

class Canvas;
class Dialog;

struct ControlState {
  int id = 0;
  ControlKind kind = ControlKind::StaticText;
  std::u16string text;
  Rect rect;
  bool enabled = true;
  bool visible = true;
  bool isDefault = false;

  bool password = false;
  bool digitsOnly = false;
  bool noClipboard = false;
  int limit = 0;
  int selectionStart = 0;  // text selection of an edit field, in UTF-16 units
  int selectionEnd = 0;

  bool checked = false;
  bool leftText = false;

  std::vector<std::u16string> items;
  int selection = -1;

  Colour textColour = kBlack;
  bool transparent = false;
  TextAlign align = TextAlign::Left;
  bool wrap = false;
  std::u16string fontFace = u"宋体";
  int fontPixels = 12;

  std::shared_ptr<const Image> strip;
  int cellWidth = 0;
  ButtonCells cells;
  bool hover = false;
  bool pushed = false;

  std::u16string address;

  bool KitDrawn() const { return kind == ControlKind::StaticText || kind == ControlKind::PushButton; }
  bool HasEditField() const { return kind == ControlKind::Edit || kind == ControlKind::ComboBox; }
  int ShownCell() const;
};

enum class ControlChange {
  Text,
  Enabled,
  Visible,
  Rect,
  Check,
  Items,
  Selection,
  TextSelection,
  Style,
  Look
};

// What a back end gives each window.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void Show(bool visible) = 0;
  virtual void SetMinimised(bool minimised) = 0;
  virtual void Place(const Rect& screenRect) = 0;
  virtual void SetTitle(const std::u16string& title) = 0;
  virtual void SetIcon(const Image* icon) = 0;
  virtual void SetShape(const std::vector<Rect>& rectangles) = 0;
  virtual void SetInputEnabled(bool enabled) = 0;
  virtual void Raise() = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void Invalidate(const Rect& clientRect) = 0;
  virtual void ControlChanged(const ControlState& control, ControlChange change) = 0;
  virtual void BeginMoveDrag(Point clientPoint) = 0;
  virtual void Focus(int controlId) = 0;
};

class Window {
 public:
  Window(Handle handle, Dialog* dialog, Handle owner, bool modal);

  Handle handle() const { return handle_; }
  Handle owner() const { return owner_; }
  Dialog* dialog() const { return dialog_; }
  bool modal() const { return modal_; }
  bool alive() const { return dialog_ != nullptr; }

  ControlState* Find(int id);
  const std::vector<ControlState>& controls() const { return controls_; }
  void AddControl(const ControlTemplate& row);
  void Changed(ControlState& control, ControlChange change);

  // Message delivery on the UI thread: commands, timers and close go to their own handlers.
  std::intptr_t Deliver(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
  void Command(int id, int code) { Deliver(kWmCommand, MakeCommandParam(id, code), 0); }

  // The user's input, from a back end or the test driver. Input to a disabled window is ignored.
  void UserMouseMove(Point client);
  void UserMouseLeave();
  void UserMouseDown(Point client);
  void UserMouseUp(Point client);
  void UserKeyDown(int virtualKey, int controlId);
  // Typed or pasted text through the control's filters: what is accepted replaces the selection.
  void UserInsertText(int controlId, std::u16string_view text, bool pasted);
  // The whole edit text as a native widget now holds it (already filtered by FilterInsertion).
  void UserEditedText(int controlId, std::u16string text);
  // Where a native edit field's selection (or caret, when both ends meet) now is, in UTF-16 units.
  void UserMovedSelection(int controlId, int start, int end);
  void UserSelectItem(int controlId, int index);
  void UserToggle(int controlId, bool checked);
  void UserClick(int controlId);
  void UserClose();
  // The window manager moved or minimised the window.
  void UserMovedWindow(Point topLeft);
  void UserMinimised(bool minimised);

  // The part of `insertion` a control accepts at a position, given how many units it holds now.
  static std::u16string FilterInsertion(const ControlState& control, std::size_t currentLength,
                                        std::size_t replacedLength, std::u16string_view insertion,
                                        bool pasted);

  void Paint(Canvas& canvas);
  void Invalidate(const Rect& rect);

  // Window placement and state.
  Rect rect;
  bool visible = false;
  bool minimised = false;
  bool topmost = false;
  bool decorated = false;
  bool dragByBackground = false;
  int disabledCount = 0;  // modal children
  std::u16string title;
  std::shared_ptr<const Image> icon;
  std::vector<Rect> shape;
  std::optional<int> modalResult;
  std::unique_ptr<NativeWindow> native;

  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
  };
  std::map<int, Timer> timers;

  void Detach() { dialog_ = nullptr; }

 private:
  ControlState* HitTest(Point client);
  void SetHover(ControlState* control);

  Handle handle_;
  Dialog* dialog_;
  Handle owner_;
  bool modal_;
  std::vector<ControlState> controls_;
  int capturedId_ = 0;
  int hoverId_ = 0;
};

}  // namespace ui
