// Controls by id: the template rows a dialog is built from, and the operations on a live control.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/ui.h"

namespace ui {

class Image;

enum class ControlKind {
  Edit,          // one-line edit
  ComboBox,      // editable drop-down combo box
  DropDownList,  // drop-down list without an edit field
  CheckBox,      // auto check box
  PushButton,    // drawn by the kit; shows the cells of an image strip once given one
  StaticText,    // drawn by the kit
  WebBanner,     // a web page at an address
};

// Style bits of a template row.
inline constexpr unsigned kStyleHidden = 1u << 0;
inline constexpr unsigned kStyleDisabled = 1u << 1;
inline constexpr unsigned kStylePassword = 1u << 2;     // edit shows bullets
inline constexpr unsigned kStyleDigitsOnly = 1u << 3;   // edit takes typed digits only
inline constexpr unsigned kStyleNoClipboard = 1u << 4;  // edit: no cut, copy, paste of any kind, context menu
inline constexpr unsigned kStyleDefault = 1u << 5;      // push button answering Enter
inline constexpr unsigned kStyleCentre = 1u << 6;       // text alignment
inline constexpr unsigned kStyleRight = 1u << 7;
inline constexpr unsigned kStyleMultiline = 1u << 8;     // static text wraps at word boundaries
inline constexpr unsigned kStyleLeftText = 1u << 9;      // check box with its box at the right
inline constexpr unsigned kStyleTransparent = 1u << 10;  // static text over the window's own painting

// Notification codes carried in the high word of a command.
inline constexpr int kBnClicked = 0;
inline constexpr int kCbnSelChange = 1;
inline constexpr int kCbnEditChange = 5;
inline constexpr int kEnChange = 0x0300;

// Virtual key codes the kit reports (the Win32 values).
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::StaticText;
  std::u16string text;
  Rect rect;
  unsigned styles = 0;
};

struct DialogTemplate {
  std::u16string title;
  Size size;  // client size in pixels
  std::vector<ControlTemplate> controls;
  bool decorated = false;  // false: a popup without caption or frame
};

// The four cells of a bitmap button, as indices into an image strip; -1 shows the normal cell.
struct ButtonCells {
  int normal = -1;
  int hover = -1;
  int pushed = -1;
  int disabled = -1;
};

enum class TextAlign { Left, Centre, Right };

class Window;

// A live control of a dialog, named by its window and id. Every operation on a control (or window) that
// is gone does nothing and reads as empty.
class ControlRef {
 public:
  ControlRef(Handle window, int id) : window_(window), id_(id) {}
  int id() const { return id_; }
  bool exists() const;

  std::u16string Text() const;
  void SetText(std::u16string_view text);  // not limited by the input limit or the digits filter
  void Enable(bool enabled);
  bool IsEnabled() const;
  void Show(bool visible);
  bool IsVisible() const;
  void Move(const Rect& rect);
  Rect GetRect() const;
  void Focus();
  // Repaints the control's rectangle soon.
  void Invalidate();

  // Edit and the combo box's edit field.
  void SetLimit(int units);  // 0: no limit
  int Limit() const;
  void SetPassword(bool on);
  void SetDigitsOnly(bool on);
  void SetTextSelection(int start, int end);  // -1 end: to the end of the text
  void ClearTextSelection();                  // deletes the selected text
  std::pair<int, int> TextSelection() const;

  // Check box.
  void SetCheck(bool checked);
  bool IsChecked() const;

  // Combo box and drop-down list; item indices from 0, -1 for none.
  int AddItem(std::u16string_view text);
  int InsertItem(int index, std::u16string_view text);  // -1 appends
  bool DeleteItem(int index);
  void ClearItems();
  int ItemCount() const;
  std::u16string ItemText(int index) const;
  std::vector<std::u16string> Items() const;
  void SetSelection(int index);  // also puts the item's text into the edit field
  int Selection() const;
  // The first item from `start` (-1: the beginning) that begins with `prefix`, letter case ignored; -1 if
  // none.
  int FindItemWithPrefix(std::u16string_view prefix, int start = -1) const;

  // Kit-drawn text: static texts, push buttons and check boxes.
  void SetTextColour(Colour colour);
  void SetTransparent(bool transparent);
  void SetAlignment(TextAlign align);
  void SetWrap(bool wrap);
  void SetFont(std::u16string_view face, int pixelHeight);

  // Push button: shows the cells of `strip` (each `cellWidth` wide) by state and sizes itself to one cell.
  void SetBitmap(std::shared_ptr<const Image> strip, int cellWidth, ButtonCells cells);
  // The cell the button shows now.
  int ShownCell() const;

  // Web banner.
  void Navigate(std::u16string_view address);
  std::u16string Address() const;

 private:
  Handle window_;
  int id_;
};

}  // namespace ui
