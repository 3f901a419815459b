// The hall's user-interface thread from Init to Shutdown: the login phase and the main phase, each a loop
// over the application object's event queue. The top of the hall: it defines nothing a lower layer needs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hall/core/app_event.h"
#include "platform/frame_clock.h"

class CVXApp;

namespace hallapp {

class HallProcess {
 public:
  explicit HallProcess(CVXApp& app) : app_(app) {}

  // Starts the 40 ms frame clock and the socket library; 1.
  int Init();
  // The login dialog under the login phase's loop; false when there is no dialog to show.
  bool RunLoginPhase(int showCommand);
  // The main phase: OpenHallWindow, then RunMainLoop; 0 when the window could not be created, after a
  // message box that tells the user why (the engine's logged reason).
  int Run();
  // The hall window of the option size and the two 15000 ms timers; false when the window cannot be made.
  bool OpenHallWindow();
  // Until MSG_QUIT (0) or the quit message of the window's destruction (1).
  int RunMainLoop();
  // Called after every tick of the main loop; false ends it (the script runner's tick limit and log).
  std::function<bool()> afterTick;
  void Shutdown();
  // Closes the hall window, lets a new instance start and starts `loginProgram` with "-n".
  void ReturnToLogin();
  // The program ReturnToLogin starts with "-n": the running executable; empty starts nothing.
  std::filesystem::path loginProgram;
  // local.ini [Name] Name followed by game.ini [VERSION] version, read once.
  const std::u16string& GetTitle();
  // The main loop's tick: drain the queue completely, then the frame step. False when MSG_QUIT ended it.
  bool Tick();
  // The tick's first half: every queued record dispatched; false when MSG_QUIT ended it, leaving the rest.
  bool DrainQueue();
  // The login phase's pass over the queue.
  void PumpLoginPhase();

 private:
  // Hands a record to the hall window's script, then deletes a packet event's packet.
  void DispatchToHallWindow(AppEvent& record);

  CVXApp& app_;
  std::unique_ptr<platform::FrameClock> frameClock_;
  std::u16string title_;  // empty until first asked
};

// The process's one, over GetApp(); made on first use and destroyed at process exit.
HallProcess& GetHallProcess();

}  // namespace hallapp
