// The window kit: windows named by handles, posted messages, the UI loop and the system message box.
// One UI thread owns every window; other threads only call Post and IsWindow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

// A window's name: a small integer handed out by the kit, never a pointer; 0 names no window.
using Handle = std::uint32_t;
inline constexpr Handle kNoWindow = 0;

// Message numbers the kit itself delivers; the system's own numbers (WM_USER based) pass through unchanged.
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmCommand =
    0x0111;                                        // wParam: control id in the low 16 bits, code in the high
inline constexpr std::uint32_t kWmTimer = 0x0113;  // wParam: timer id
inline constexpr std::uint32_t kWmUser = 0x0400;

constexpr std::intptr_t MakeCommandParam(int id, int code) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(code) << 16) |
                                    (static_cast<std::uint32_t>(id) & 0xFFFF));
}

// Safe from any thread. False when the window is gone; a message whose window goes before it is delivered is
// dropped.
bool Post(Handle window, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
// UI thread only: delivers at once and returns the handler's result (0 when the window is gone).
std::intptr_t Send(Handle window, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
// Safe from any thread.
bool IsWindow(Handle window);

enum class Backend { Gtk, Headless };
// Once, at program start, on the UI thread; the thread that calls it becomes the UI thread.
// Starting the GTK back end fails (false) when no display can be opened.
bool Start(Backend backend);
std::optional<Backend> CurrentBackend();

// Runs pending toolkit work, posted messages and due timers without blocking; false once a quit was posted.
bool PumpPending();
// Blocks until input, a posted message, a due timer or the timeout (-1: none), then pumps.
void WaitAndPump(int timeoutMs);
// Ends the current loop: every modal loop returns and QuitRequested reports the code.
void PostQuit(int code);
std::optional<int> QuitRequested();
// Takes the quit request back once the loop it ended is over (as reading WM_QUIT does), so that a later
// loop, or a modal dialog in it, runs again.
void ClearQuit();

// The program's main window of another toolkit (an X11 window id, 0 for none): windows, message boxes and
// file dialogs that have no owner of their own are kept above it instead of opening behind it.
void SetForeignOwner(std::uint64_t nativeWindow);
std::uint64_t ForeignOwner();

// Message box flags and results (the Win32 values).
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Modal; the owner (kNoWindow for none) takes no input meanwhile. Returns the button pressed.
int MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption, unsigned flags);

}  // namespace ui
