// The back end without a display: windows are the kit's model alone; the test driver plays the user.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/backend.h"
#include "ui/test_driver.h"

namespace ui {

// A native window that draws nothing. Calls that tests ask about leave their arguments in the
// public fields; the others are empty.
class HeadlessWindow : public NativeWindow {
 public:
  void Show(bool) override {}
  void SetMinimised(bool) override {}
  void Place(const Rect&) override {}
  void SetTitle(const std::u16string&) override {}
  void SetIcon(const Image*) override {}
  void SetShape(const std::vector<Rect>&) override {}
  void SetInputEnabled(bool enabled) override { inputEnabled = enabled; }
  void Raise() override {}
  void SetTopmost(bool) override {}
  // Rectangles are appended as they come, neither merged nor cleared here.
  void Invalidate(const Rect& clientRect) override { invalidated.push_back(clientRect); }
  void ControlChanged(const ControlState&, ControlChange) override {}
  void BeginMoveDrag(Point clientPoint) override { dragStart = clientPoint; }
  void Focus(int controlId) override { focused = controlId; }

  bool inputEnabled = true;
  int focused = 0;
  // Unset until the first drag, so no drag can be told from one begun at (0, 0).
  std::optional<Point> dragStart;
  std::vector<Rect> invalidated;
};

// The public members are the script and its record: the overrides take answers from them and write
// down what was asked.
class HeadlessBackend : public BackendImpl {
 public:
  Backend kind() const override { return Backend::Headless; }
  std::unique_ptr<NativeWindow> CreateNativeWindow(Window& window) override;
  void Wake() override;
  void Wait(int timeoutMs) override;
  // There is no native event queue; scripted input comes in through Wait instead.
  void PumpNative() override {}
  int MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption,
                 unsigned flags) override;
  std::optional<std::u16string> FileDialog(const FileDialogOptions& options, bool save) override;
  std::unique_ptr<NativeTray> CreateTray(Tray& tray, const Image* icon,
                                         const std::u16string& tooltip) override;
  Rect WorkArea() override { return workArea; }

  // Test driver state; the UI thread only, apart from the wake flag.
  struct IdleAction {
    std::function<bool()> ready;  // null: ready at once
    std::function<void()> action;
  };
  // Wait searches from the front, so an entry that is not ready does not hold up a later one that
  // is.
  std::deque<IdleAction> idleActions;
  // Used from the front, and only while no boxHandler is set.
  std::deque<int> boxAnswers;
  std::function<int(const test::MessageBoxRecord&)> boxHandler;
  std::vector<test::MessageBoxRecord> boxes;
  // A queued nullopt gives the caller the same result as an empty queue.
  std::deque<std::optional<std::u16string>> fileAnswers;
  std::function<std::optional<std::u16string>(const test::FileDialogRecord&)> fileHandler;
  std::vector<test::FileDialogRecord> fileDialogs;
  // Not owned; HeadlessTray sets it and takes it back.
  Tray* tray = nullptr;
  std::u16string trayTooltip;
  Rect workArea{0, 0, 1280, 1024};

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  // Remembers a Wake that comes while nobody is waiting, so it is not lost; Wait clears it.
  bool wake_ = false;
};

// The headless back end, or null when another one runs.
HeadlessBackend* Headless();

}  // namespace ui
