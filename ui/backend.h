// Inside the kit: what a back end provides, and the kit's window table that back ends and the test
// driver reach windows through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/file_dialog.h"
#include "ui/tray.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace ui {

class NativeTray {
 public:
  virtual ~NativeTray() = default;
  virtual void SetTooltip(const std::u16string& tooltip) = 0;
};

class BackendImpl {
 public:
  virtual ~BackendImpl() = default;
  virtual Backend kind() const = 0;
  // The window's controls exist when this is called.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(Window& window) = 0;
  // Any thread: makes a blocked Wait return.
  virtual void Wake() = 0;
  // Blocks until woken, native input or the timeout (-1: none).
  virtual void Wait(int timeoutMs) = 0;
  // Runs pending native work without blocking.
  virtual void PumpNative() = 0;
  virtual int MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption,
                         unsigned flags) = 0;
  virtual std::optional<std::u16string> FileDialog(const FileDialogOptions& options, bool save) = 0;
  virtual std::unique_ptr<NativeTray> CreateTray(Tray& tray, const Image* icon,
                                                 const std::u16string& tooltip) = 0;
  virtual Rect WorkArea() = 0;
};

namespace kit {

BackendImpl* backend();
// The live window of a handle, or null; UI thread.
std::shared_ptr<Window> Find(Handle handle);
std::shared_ptr<Window> Register(Dialog* dialog, Handle owner, bool modal);
void Unregister(Handle handle);
std::vector<std::shared_ptr<Window>> AllWindows();
// Delivers posted messages and due timers; returns whether anything ran.
bool DispatchPending();
bool HasPostedMessages();
// Milliseconds until the next window timer is due, or -1 when none runs.
int NextTimerDelay();

}  // namespace kit

std::unique_ptr<BackendImpl> MakeHeadlessBackend();
std::unique_ptr<BackendImpl> MakeGtkBackend();  // null when no display can be opened

}  // namespace ui
