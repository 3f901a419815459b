/*
 * Plays a scripted user so that the UI loop can run without a display. When the loop would sleep,
 * Wait runs the first ready scripted action instead, and message boxes and file dialogs take their
 * answers from handlers or queues and leave a record. Wake may come from another thread, so the
 * mutex guards the wake flag; the other state belongs to the UI thread.
 */
#include "ui/headless/headless_backend.h"

#include <algorithm>

namespace ui {
namespace {

class HeadlessTray : public NativeTray {
 public:
  HeadlessTray(HeadlessBackend& backend, Tray& tray) : backend_(backend), tray_(tray) {
    backend_.tray = &tray_;
  }
  ~HeadlessTray() override {
    // A newer tray may have registered itself before this one goes, and its pointer must stay.
    if (backend_.tray == &tray_) backend_.tray = nullptr;
  }
  void SetTooltip(const std::u16string& tooltip) override { backend_.trayTooltip = tooltip; }

 private:
  HeadlessBackend& backend_;
  Tray& tray_;
};

}  // namespace

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(Window&) {
  return std::make_unique<HeadlessWindow>();
}

void HeadlessBackend::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  woken_.notify_all();
}

void HeadlessBackend::Wait(int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    // A wake that came before the wait is used up here, so the loop gets back to its queue before
    // a scripted action runs.
    if (wake_) {
      wake_ = false;
      return;
    }
  }
  // Nothing to do: the scripted user acts now instead of the loop sleeping.
  // The first action that is ready, in the order they were given.
  const auto ready = std::find_if(idleActions.begin(), idleActions.end(),
                                  [](const IdleAction& idle) { return !idle.ready || idle.ready(); });
  if (ready != idleActions.end()) {
    // Taken out of the queue before it runs: the action may add others or enter a nested loop that
    // calls Wait again, and either could invalidate the iterator.
    auto action = std::move(ready->action);
    idleActions.erase(ready);
    // Runs without the mutex, because an action that posts a message can reach Wake, which locks
    // it.
    action();
    return;
  }
  std::unique_lock lock(mutex_);
  if (timeoutMs < 0) {
    woken_.wait(lock, [this] { return wake_; });
  } else {
    woken_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return wake_; });
  }
  wake_ = false;
}

int HeadlessBackend::MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption,
                                unsigned flags) {
  test::MessageBoxRecord record{owner, std::u16string(text), std::u16string(caption), flags, 0};
  const int fallback = (flags & kMbYesNo) ? kIdYes : kIdOk;
  if (boxHandler) {
    // Cleared before the call, so a handler answers one box and may install the next handler
    // itself.
    auto handler = std::move(boxHandler);
    boxHandler = nullptr;
    record.answer = handler(record);
  } else if (!boxAnswers.empty()) {
    record.answer = boxAnswers.front();
    boxAnswers.pop_front();
  } else {
    record.answer = fallback;
  }
  // Stored once the answer is known, so a box opened from inside the handler is listed before this
  // one.
  boxes.push_back(record);
  return record.answer;
}

std::optional<std::u16string> HeadlessBackend::FileDialog(const FileDialogOptions& options, bool save) {
  fileDialogs.push_back({options, save});
  if (fileHandler) {
    auto handler = std::move(fileHandler);
    fileHandler = nullptr;
    return handler(fileDialogs.back());
  }
  if (fileAnswers.empty()) return std::nullopt;
  auto answer = std::move(fileAnswers.front());
  fileAnswers.pop_front();
  return answer;
}

std::unique_ptr<NativeTray> HeadlessBackend::CreateTray(Tray& tray, const Image*,
                                                        const std::u16string& tooltip) {
  trayTooltip = tooltip;
  return std::make_unique<HeadlessTray>(*this, tray);
}

std::unique_ptr<BackendImpl> MakeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

HeadlessBackend* Headless() {
  BackendImpl* backend = kit::backend();
  return backend && backend->kind() == Backend::Headless ? static_cast<HeadlessBackend*>(backend) : nullptr;
}

}  // namespace ui
