/*
 * Puts a dialog on screen and runs it, keeping its state in a window record that is registered
 * under a handle. Build makes the record, its controls and the native window, and Destroy takes
 * them down again. In between, methods look the record up by handle, change it and pass the change
 * on to the native window, so calls on a closed dialog do nothing or return an empty value. A
 * modal run pumps messages until EndDialog stores a result, the window goes away or a quit is
 * requested.
 */
#include "ui/dialog.h"

#include "ui/backend.h"

namespace ui {
namespace {

// The owner's input is off while a modal child runs; counted, so nested children restore it only once.
void DisableOwner(Window* owner) {
  if (!owner) return;
  // Only the step from 0 to 1 switches input off. With two modal children the count reaches 2, and
  // input returns when the second of them closes.
  if (owner->disabledCount++ == 0 && owner->native) owner->native->SetInputEnabled(false);
}

// Takes a handle rather than a pointer because the owner may have gone while its child was open;
// the lookup then finds nothing. The zero check keeps the count from going negative.
void EnableOwner(Handle owner) {
  auto window = kit::Find(owner);
  if (!window || window->disabledCount == 0) return;
  if (--window->disabledCount == 0 && window->native) window->native->SetInputEnabled(true);
}

}  // namespace

Dialog::~Dialog() {
  // Derived parts are already gone here, so the virtual OnDestroy call reaches the empty base
  // version. A derived class that relies on its own OnDestroy must have Destroy called earlier.
  Destroy();
}

bool Dialog::Build(const DialogTemplate& layout, Handle owner, bool modal) {
  BackendImpl* backend = kit::backend();
  // One object holds at most one window at a time, but it can be built again after Destroy resets
  // the handle.
  if (!backend || handle_ != kNoWindow) return false;
  auto ownerWindow = kit::Find(owner);
  auto window = kit::Register(this, ownerWindow ? owner : kNoWindow, modal);
  handle_ = window->handle();
  modal_ = modal;
  window->title = layout.title;
  window->rect = Rect::FromSize(0, 0, layout.size.width, layout.size.height);
  // Controls are added before the native window is made and before OnInitDialog, which may
  // therefore fill them.
  for (const ControlTemplate& row : layout.controls) window->AddControl(row);
  window->decorated = layout.decorated;
  window->native = backend->CreateNativeWindow(*window);
  window->native->SetTitle(window->title);
  window->native->Place(window->rect);
  if (modal) DisableOwner(ownerWindow.get());
  // A dialog's initialisation may already end or destroy it.
  const bool show = OnInitDialog();
  // Compares records rather than just testing the handle, since OnInitDialog may have destroyed
  // this window or even built another one. The result is true in either case: it says that a
  // window was built, not that it still exists.
  if (show && kit::Find(handle_) == window && window->alive()) Show();
  return true;
}

bool Dialog::Create(const DialogTemplate& layout, Handle owner) {
  return Build(layout, owner, false);
}

int Dialog::RunModal(const DialogTemplate& layout, Handle owner) {
  if (!Build(layout, owner, true)) return -1;
  // Handlers run inside the loop and may close the dialog or build it again, so the run remembers
  // which window it belongs to. The local pointer keeps the record, and any result in it, readable
  // after the window is unregistered.
  const Handle self = handle_;
  auto window = kit::Find(self);
  while (window && window->alive() && !window->modalResult && !QuitRequested()) WaitAndPump(-1);
  // A stored result wins even if a quit was requested meanwhile; a window that closed without one
  // counts as cancelled.
  const int result = window && window->modalResult ? *window->modalResult : kIdCancel;
  if (handle_ == self) Destroy();
  // The toolkit needs one more turn to take the closed window off the screen.
  if (BackendImpl* backend = kit::backend()) backend->PumpNative();
  return result;
}

void Dialog::EndDialog(int result) {
  auto window = kit::Find(handle_);
  if (!window) return;
  if (!modal_) {
    Destroy();
    return;
  }
  // A modal window is only marked and hidden here. RunModal destroys it once the handlers have
  // returned, and a second call before then replaces the result.
  window->modalResult = result;
  if (window->native) window->native->Show(false);
  window->visible = false;
  // The modal loop may be waiting without a time limit, so it has to be woken to notice the
  // result.
  kit::backend()->Wake();
}

void Dialog::Destroy() {
  auto window = kit::Find(handle_);
  if (!window) {
    // Clears a stale handle so that Build will accept this object again.
    handle_ = kNoWindow;
    return;
  }
  // Stops the recursion when OnDestroy itself calls Destroy or ends a modeless dialog.
  if (destroying_) return;
  // The handle stays while OnDestroy runs, so that the dialog still reaches its controls.
  destroying_ = true;
  OnDestroy();
  destroying_ = false;
  handle_ = kNoWindow;
  // Unregistered first, so that messages posted from now on are refused; the object itself lives on
  // while a handler up the stack still uses it.
  kit::Unregister(window->handle());
  window->Detach();
  window->timers.clear();
  // Balances the DisableOwner call in Build, which is made for modal windows only.
  if (window->modal()) EnableOwner(window->owner());
  window->native.reset();
  if (BackendImpl* backend = kit::backend()) backend->Wake();
}

Handle Dialog::owner() const {
  auto window = kit::Find(handle_);
  return window ? window->owner() : kNoWindow;
}

void Dialog::Move(Point topLeft) {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->rect = Rect::FromSize(topLeft.x, topLeft.y, window->rect.width(), window->rect.height());
  if (window->native) window->native->Place(window->rect);
}

void Dialog::Resize(Size size) {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->rect = Rect::FromSize(window->rect.left, window->rect.top, size.width, size.height);
  if (window->native) window->native->Place(window->rect);
}

void Dialog::SetRect(const Rect& rect) {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->rect = rect;
  if (window->native) window->native->Place(window->rect);
}

Rect Dialog::WindowRect() const {
  auto window = kit::Find(handle_);
  return window ? window->rect : Rect{};
}

Size Dialog::ClientSize() const {
  const Rect rect = WindowRect();
  return {rect.width(), rect.height()};
}

void Dialog::CentreOnWorkArea() {
  auto window = kit::Find(handle_);
  if (!window) return;
  const Rect area = kit::backend()->WorkArea();
  // Halves the space left over: a 300 by 200 dialog on a 1024 by 768 area at the origin lands at
  // (362, 284).
  Move({area.left + (area.width() - window->rect.width()) / 2,
        area.top + (area.height() - window->rect.height()) / 2});
}

void Dialog::CentreOverOwner() {
  auto window = kit::Find(handle_);
  if (!window) return;
  auto ownerWindow = kit::Find(window->owner());
  if (!ownerWindow) {
    CentreOnWorkArea();
    return;
  }
  const Rect over = ownerWindow->rect;
  const Rect area = kit::backend()->WorkArea();
  int x = over.left + (over.width() - window->rect.width()) / 2;
  int y = over.top + (over.height() - window->rect.height()) / 2;
  // Kept on the work area, as a dialog centred over a window near the edge is.
  x = std::max(area.left, std::min(x, area.right - window->rect.width()));
  // The upper bound is applied first and the lower bound last, so a dialog larger than the work
  // area keeps its top left corner visible. Across, an owner at x = 900 and 200 wide puts a 300
  // wide dialog at 850, which a right edge of 1024 pulls back to 724.
  y = std::max(area.top, std::min(y, area.bottom - window->rect.height()));
  Move({x, y});
}

void Dialog::Show() {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->visible = true;
  window->minimised = false;
  if (window->native) window->native->Show(true);
}

void Dialog::Hide() {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->visible = false;
  if (window->native) window->native->Show(false);
}

void Dialog::Minimise() {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->minimised = true;
  if (window->native) window->native->SetMinimised(true);
}

void Dialog::Restore() {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->minimised = false;
  if (window->native) window->native->SetMinimised(false);
}

bool Dialog::IsVisible() const {
  auto window = kit::Find(handle_);
  return window && window->visible;
}

bool Dialog::IsMinimised() const {
  auto window = kit::Find(handle_);
  return window && window->minimised;
}

void Dialog::BringToFront() {
  auto window = kit::Find(handle_);
  if (window && window->native) window->native->Raise();
}

void Dialog::SetTopmost(bool topmost) {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->topmost = topmost;
  if (window->native) window->native->SetTopmost(topmost);
}

void Dialog::SetTitle(std::u16string_view title) {
  auto window = kit::Find(handle_);
  if (!window) return;
  window->title = title;
  if (window->native) window->native->SetTitle(window->title);
}

std::u16string Dialog::Title() const {
  auto window = kit::Find(handle_);
  return window ? window->title : std::u16string();
}

void Dialog::SetIcon(std::shared_ptr<const Image> icon) {
  auto window = kit::Find(handle_);
  if (!window) return;
  // The record shares ownership because the native window is handed only a raw pointer.
  window->icon = std::move(icon);
  if (window->native) window->native->SetIcon(window->icon.get());
}

void Dialog::SetShape(std::vector<Rect> rectangles) {
  auto window = kit::Find(handle_);
  if (!window) return;
  // A list of nothing but empty rectangles becomes an empty list, which stands for the full
  // window.
  std::erase_if(rectangles, [](const Rect& r) { return r.empty(); });
  window->shape = std::move(rectangles);
  if (window->native) window->native->SetShape(window->shape);
}

void Dialog::SetDragByBackground(bool on) {
  if (auto window = kit::Find(handle_)) window->dragByBackground = on;
}

void Dialog::Invalidate() {
  // The stored rectangle is in screen coordinates, so only its size is used, measured from the
  // client origin.
  if (auto window = kit::Find(handle_))
    window->Invalidate({0, 0, window->rect.width(), window->rect.height()});
}

void Dialog::Invalidate(const Rect& rect) {
  if (auto window = kit::Find(handle_)) window->Invalidate(rect);
}

void Dialog::SetTimer(int id, int periodMs) {
  auto window = kit::Find(handle_);
  if (!window) return;
  // A period of zero or less becomes 1 ms, so a deadline always lies ahead of the moment it is
  // set.
  const auto period = std::chrono::milliseconds(std::max(periodMs, 1));
  window->timers[id] = {period, std::chrono::steady_clock::now() + period};
  kit::backend()->Wake();  // a loop already waiting recomputes its deadline
}

void Dialog::KillTimer(int id) {
  if (auto window = kit::Find(handle_)) window->timers.erase(id);
}

void Dialog::OnCommand(int, int) {}

std::intptr_t Dialog::OnMessage(std::uint32_t, std::intptr_t, std::intptr_t) {
  return 0;
}

void Dialog::OnPaint(Canvas&) {}

void Dialog::OnTimer(int) {}

void Dialog::OnClose() {
  // Goes through the virtual OnCommand, so the close box and a cancel button share one handler.
  // The base handler does nothing, so the window stays open unless a derived class acts.
  OnCommand(kIdCancel, kBnClicked);
}

bool Dialog::OnKeyDown(int, int) {
  return false;
}

}  // namespace ui
