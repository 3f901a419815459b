// Drives the headless back end from tests, as a user would: type, select, click, press keys, close; and
// stands in for the user at message boxes, file dialogs and the tray. UI thread only, after
// ui::Start(ui::Backend::Headless).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/file_dialog.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/tray.h"
#include "ui/ui.h"

namespace ui::test {

// Types text into an edit or a combo box's edit field through its filters, at its caret or selection.
void Type(Handle window, int controlId, std::u16string_view text);
void Paste(Handle window, int controlId, std::u16string_view text);
// What an input method commits at the end of a composition: the whole text at once, as typed input.
void Commit(Handle window, int controlId, std::u16string_view text);
// Picks a list item as the user does (a selection-change notification follows).
void Select(Handle window, int controlId, int index);
// Moves the mouse onto the control, presses and releases the left button there.
void Click(Handle window, int controlId);
void MouseMove(Handle window, Point client);
void MouseDown(Handle window, Point client);
void MouseUp(Handle window, Point client);
void MouseLeave(Handle window);
// A key press on the window (controlId 0) or on a control.
void PressKey(Handle window, int virtualKey, int controlId = 0);
// The window manager's close request.
void Close(Handle window);

// Pumps until no posted message is left; false if messages keep coming after many rounds.
bool PumpUntilIdle();
// Waits and pumps until `done` holds; false when `limitMs` passes first (a guard, not a measurement).
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000);
// Runs `action` the next time the UI loop would block with nothing to do (inside a modal loop, say).
void WhenIdle(std::function<void()> action);
// The same, once `ready` also holds (asked each time the loop would block): an action for a window that a
// posted message opens later, such as a modal box.
void WhenIdleAnd(std::function<bool()> ready, std::function<void()> action);
void ForgetQuit();  // ui::ClearQuit, for tests that end with a quit

struct MessageBoxRecord {
  Handle owner = kNoWindow;
  std::u16string text;
  std::u16string caption;
  unsigned flags = 0;
  int answer = 0;
};
// Answers for the coming message boxes, in order; without one a box is answered with OK (or Yes).
void AnswerNextMessageBox(int button);
// Runs while the next box is open (messages can be pumped in it); its result answers the box.
void OnNextMessageBox(std::function<int(const MessageBoxRecord&)> handler);
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

struct FileDialogRecord {
  FileDialogOptions options;
  bool save = false;
};
void AnswerNextFileDialog(std::optional<std::u16string> path);  // nothing: the user cancels
// Runs while the next file dialog is open (before the queued answers); its result answers the dialog.
void OnNextFileDialog(std::function<std::optional<std::u16string>(const FileDialogRecord&)> handler);
std::vector<FileDialogRecord> FileDialogs();

// The menu of the live tray icon (empty without one), and the user's acts on it.
std::vector<MenuItem> TrayMenu();
std::u16string TrayTooltip();
void ChooseTrayItem(int command);
void ActivateTray();

// The window's painting as it would be on screen now: OnPaint and the kit-drawn controls.
Surface Pixels(Handle window);
Rect WindowRect(Handle window);
bool IsVisible(Handle window);
bool IsMinimised(Handle window);
bool IsInputEnabled(Handle window);
std::shared_ptr<const Image> WindowIcon(Handle window);
std::vector<Rect> Shape(Handle window);
int FocusedControl(Handle window);
// The client rectangles the window was asked to repaint since the last call.
std::vector<Rect> TakeInvalidated(Handle window);
// Where the last background drag of the window began, in client pixels.
std::optional<Point> LastDragStart(Handle window);
void SetWorkArea(const Rect& area);

}  // namespace ui::test
