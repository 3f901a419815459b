/*
 * Plays the user's part against the headless back end. Input calls look the window up by handle
 * and hand the action to its User methods, so the window's own filters, disabling and
 * notifications take effect. The other calls store answers and idle actions in the back end ahead
 * of their use, or read its state. An unknown handle or a missing headless back end makes input
 * and scripting do nothing, and queries return empty, zero or false.
 */
#include "ui/test_driver.h"

#include <chrono>
#include <utility>

#include "ui/canvas.h"
#include "ui/headless/headless_backend.h"

namespace ui::test {
namespace {

// Matches the face colour Window::Paint puts behind opaque static text; a different value would
// show those rectangles in captures.
constexpr Colour kWindowFace{240, 240, 240};

template <typename Act>
void WithWindow(Handle handle, Act&& act) {
  if (auto window = kit::Find(handle)) act(*window);
}

// The cast is unchecked, so it holds only for windows whose native part the headless back end
// made. The pointer is borrowed, and null when the window or its native part is missing.
HeadlessWindow* NativeOf(Handle handle) {
  auto window = kit::Find(handle);
  return window ? static_cast<HeadlessWindow*>(window->native.get()) : nullptr;
}

}  // namespace

void Type(Handle window, int controlId, std::u16string_view text) {
  // One unit at a time, as keys arrive, so that each keystroke meets the filters on its own.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 1;
    // A surrogate pair goes in as one insertion. Split, with room for one more unit under a limit,
    // the high half would be accepted and the low half refused.
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) length = 2;
    // The handle is looked up for each keystroke, because a change handler may close the window;
    // the rest of the text is then dropped.
    WithWindow(window, [&](Window& w) { w.UserInsertText(controlId, text.substr(i, length), false); });
    i += length - 1;
  }
}

// The pasted flag makes a field with noClipboard refuse the whole text.
void Paste(Handle window, int controlId, std::u16string_view text) {
  WithWindow(window, [&](Window& w) { w.UserInsertText(controlId, text, true); });
}

void Commit(Handle window, int controlId, std::u16string_view text) {
  WithWindow(window, [&](Window& w) { w.UserInsertText(controlId, text, false); });
}

void Select(Handle window, int controlId, int index) {
  WithWindow(window, [&](Window& w) { w.UserSelectItem(controlId, index); });
}

void Click(Handle window, int controlId) {
  WithWindow(window, [&](Window& w) { w.UserClick(controlId); });
}

void MouseMove(Handle window, Point client) {
  WithWindow(window, [&](Window& w) { w.UserMouseMove(client); });
}

void MouseDown(Handle window, Point client) {
  WithWindow(window, [&](Window& w) { w.UserMouseDown(client); });
}

void MouseUp(Handle window, Point client) {
  WithWindow(window, [&](Window& w) { w.UserMouseUp(client); });
}

void MouseLeave(Handle window) {
  WithWindow(window, [&](Window& w) { w.UserMouseLeave(); });
}

void PressKey(Handle window, int virtualKey, int controlId) {
  WithWindow(window, [&](Window& w) { w.UserKeyDown(virtualKey, controlId); });
}

void Close(Handle window) {
  WithWindow(window, [&](Window& w) { w.UserClose(); });
}

// Asks before pumping, so an empty queue runs nothing. The cap of 1000 rounds ends the loop when
// handlers keep posting; the last check takes round 1000 into account.
bool PumpUntilIdle() {
  for (int round = 0; round < 1000; ++round) {
    if (!kit::HasPostedMessages()) return true;
    PumpPending();
  }
  return !kit::HasPostedMessages();
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    // Rounded up, so 0.4 ms left waits 1 ms rather than counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Capped at 50 ms so that a condition that changes without waking the loop is still asked
    // about regularly.
    WaitAndPump(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return true;
}

void WhenIdle(std::function<void()> action) {
  if (HeadlessBackend* backend = Headless()) backend->idleActions.push_back({nullptr, std::move(action)});
}

void WhenIdleAnd(std::function<bool()> ready, std::function<void()> action) {
  if (HeadlessBackend* backend = Headless())
    backend->idleActions.push_back({std::move(ready), std::move(action)});
}

void ForgetQuit() {
  ClearQuit();
}

void AnswerNextMessageBox(int button) {
  if (HeadlessBackend* backend = Headless()) backend->boxAnswers.push_back(button);
}

// There is one slot: a second call replaces a handler still waiting, while answers queue up.
void OnNextMessageBox(std::function<int(const MessageBoxRecord&)> handler) {
  if (HeadlessBackend* backend = Headless()) backend->boxHandler = std::move(handler);
}

std::vector<MessageBoxRecord> MessageBoxes() {
  HeadlessBackend* backend = Headless();
  return backend ? backend->boxes : std::vector<MessageBoxRecord>{};
}

// Also drops answers and a handler not used yet, so that they cannot answer a later test's box.
void ClearMessageBoxes() {
  if (HeadlessBackend* backend = Headless()) {
    backend->boxes.clear();
    backend->boxAnswers.clear();
    backend->boxHandler = nullptr;
  }
}

void AnswerNextFileDialog(std::optional<std::u16string> path) {
  if (HeadlessBackend* backend = Headless()) backend->fileAnswers.push_back(std::move(path));
}

void OnNextFileDialog(std::function<std::optional<std::u16string>(const FileDialogRecord&)> handler) {
  if (HeadlessBackend* backend = Headless()) backend->fileHandler = std::move(handler);
}

std::vector<FileDialogRecord> FileDialogs() {
  HeadlessBackend* backend = Headless();
  return backend ? backend->fileDialogs : std::vector<FileDialogRecord>{};
}

std::vector<MenuItem> TrayMenu() {
  HeadlessBackend* backend = Headless();
  return backend && backend->tray ? backend->tray->menu() : std::vector<MenuItem>{};
}

std::u16string TrayTooltip() {
  HeadlessBackend* backend = Headless();
  return backend && backend->tray ? backend->trayTooltip : std::u16string();
}

void ChooseTrayItem(int command) {
  HeadlessBackend* backend = Headless();
  if (backend && backend->tray) backend->tray->Choose(command);
}

void ActivateTray() {
  HeadlessBackend* backend = Headless();
  if (backend && backend->tray) backend->tray->Activate();
}

// Paints afresh into a surface of the window's size and leaves the recorded invalidations alone.
// Controls that are not kit-drawn do not appear. The fill comes first because OnPaint and
// transparent text may leave background uncovered.
Surface Pixels(Handle handle) {
  auto window = kit::Find(handle);
  if (!window) return Surface(0, 0);
  Surface pixels(window->rect.width(), window->rect.height());
  pixels.Fill(kWindowFace);
  Canvas canvas(pixels);
  window->Paint(canvas);
  return pixels;
}

Rect WindowRect(Handle window) {
  auto found = kit::Find(window);
  return found ? found->rect : Rect{};
}

bool IsVisible(Handle window) {
  auto found = kit::Find(window);
  return found && found->visible;
}

bool IsMinimised(Handle window) {
  auto found = kit::Find(window);
  return found && found->minimised;
}

bool IsInputEnabled(Handle window) {
  auto found = kit::Find(window);
  return found && found->disabledCount == 0;
}

std::shared_ptr<const Image> WindowIcon(Handle window) {
  auto found = kit::Find(window);
  return found ? found->icon : nullptr;
}

std::vector<Rect> Shape(Handle window) {
  auto found = kit::Find(window);
  return found ? found->shape : std::vector<Rect>{};
}

int FocusedControl(Handle window) {
  HeadlessWindow* native = NativeOf(window);
  return native ? native->focused : 0;
}

// Swapping in an empty list hands each recorded rectangle to one call only.
std::vector<Rect> TakeInvalidated(Handle window) {
  HeadlessWindow* native = NativeOf(window);
  return native ? std::exchange(native->invalidated, {}) : std::vector<Rect>{};
}

std::optional<Point> LastDragStart(Handle window) {
  HeadlessWindow* native = NativeOf(window);
  return native ? native->dragStart : std::nullopt;
}

void SetWorkArea(const Rect& area) {
  if (HeadlessBackend* backend = Headless()) backend->workArea = area;
}

}  // namespace ui::test
