// The base of every dialog: built from a code table of controls, run modeless or modal, fed messages by
// number. A derived dialog overrides what it handles; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/ui.h"

namespace ui {

class Dialog {
 public:
  Dialog() = default;
  virtual ~Dialog();  // destroys the window if it still exists
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Modeless: builds the window hidden, runs OnInitDialog and returns; false if a window exists already.
  // OnInitDialog returning true shows the window (a dialog may also show itself).
  bool Create(const DialogTemplate& layout, Handle owner = kNoWindow);
  // Modal: builds the window, disables the owner, runs until EndDialog (or a quit) and returns the result;
  // the window is gone afterwards. A quit request ends the loop with kIdCancel; -1 when no window can be
  // built.
  int RunModal(const DialogTemplate& layout, Handle owner = kNoWindow);
  // Ends a modal run with `result`; destroys a modeless dialog.
  void EndDialog(int result);
  void Destroy();

  Handle handle() const { return handle_; }
  Handle owner() const;
  bool IsModal() const { return modal_; }
  ControlRef Control(int id) const { return ControlRef(handle_, id); }

  // Screen placement of the whole window.
  void Move(Point topLeft);
  void Resize(Size size);
  void SetRect(const Rect& rect);
  Rect WindowRect() const;
  Size ClientSize() const;
  void CentreOnWorkArea();
  void CentreOverOwner();  // on the work area when there is no owner
  void Show();
  void Hide();
  void Minimise();
  void Restore();
  bool IsVisible() const;
  bool IsMinimised() const;
  void BringToFront();
  void SetTopmost(bool topmost);
  void SetTitle(std::u16string_view title);
  std::u16string Title() const;
  // The window's icon (the toolkit scales it for the task bar and the title); null for the default.
  void SetIcon(std::shared_ptr<const Image> icon);
  // The window shows only the union of these client rectangles; an empty list restores the full rectangle.
  void SetShape(std::vector<Rect> rectangles);
  // A left button press on a spot with no control moves the window, as a caption drag does.
  void SetDragByBackground(bool on);
  // Repaints (a part of) the client area soon.
  void Invalidate();
  void Invalidate(const Rect& rect);

  // A window timer: OnTimer(id) every `periodMs` while the loop pumps. Setting an id again restarts it.
  void SetTimer(int id, int periodMs);
  void KillTimer(int id);

 protected:
  // Controls exist when this runs. Return true to have the kit show the window.
  virtual bool OnInitDialog() { return true; }
  // A command: a control's notification or a posted kWmCommand.
  virtual void OnCommand(int id, int code);
  // Any other message; the result is what Send returns.
  virtual std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
  // Paints the background; kit-drawn controls are painted over it afterwards.
  virtual void OnPaint(Canvas& canvas);
  virtual void OnTimer(int id);
  // The window manager's close request; the default issues the cancel command (id kIdCancel).
  virtual void OnClose();
  // A key press on the window (`controlId` 0) or on one of its controls; true stops the default handling,
  // which turns Enter into the default button's command and Esc into the cancel command.
  virtual bool OnKeyDown(int virtualKey, int controlId);
  // The window is going away; controls still exist. Not called when the dialog object itself is destroyed
  // with its window still open.
  virtual void OnDestroy() {}

 private:
  friend class Window;
  bool Build(const DialogTemplate& layout, Handle owner, bool modal);

  Handle handle_ = kNoWindow;
  bool modal_ = false;
  bool destroying_ = false;  // inside OnDestroy
};

}  // namespace ui
