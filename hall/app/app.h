// CVXApp: the hall's process-wide application object. This header holds its state and the event queue, which
// every layer of the hall may reach; the start-up, the two loops and the timers are defined in the top layer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hall/app/app_event.h"
#include "hall/app/player.h"
#include "platform/frame_clock.h"
#include "platform/instance_guard.h"
#include "platform/timer_queue.h"

// A server address stored by kind: 1 hall server, 3 the third endpoint, 7 picture server.
struct ServerEndpoint {
  std::string host;  // ANSI
  std::uint16_t port = 0;
};

// Fixed timer ids of the timer service.
inline constexpr std::int32_t TIMER_KEEPALIVE = 0x3ffffffe;
inline constexpr std::int32_t TIMER_RESERVED = 0x3fffffff;
inline constexpr std::int32_t kKeepAlivePeriodMs = 15000;

// One running timer. Its callback is handed the entry, so entries stay at one address while their timer runs.
struct TimerEntry {
  std::int32_t param = 0;
  std::int32_t id = 0;
  platform::TimerQueue::TimerId timer = 0;  // 0 once deleted
};

class CVXApp {
 public:
  // Creates or empties net.txt in the application folder and keeps it open; starts the timer queue.
  CVXApp();
  // Deletes every timer and the timer queue, releases the instance guard, closes net.txt.
  virtual ~CVXApp();
  CVXApp(const CVXApp&) = delete;
  CVXApp& operator=(const CVXApp&) = delete;

  // --- Process life (hall/app, the top layer). ---
  // True when another hall holds the single-instance guard; otherwise this process now holds it.
  bool IsAlreadyRunning();
  // The guard's name: seven fixed UTF-16 units (tests running side by side use names of their own).
  static const std::u16string kInstanceGuardName;
  std::u16string instanceGuardName = kInstanceGuardName;
  // Lets a new instance start (ReturnToLogin, the hall window's close). Nothing when not held.
  void ReleaseInstanceGuard();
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

  // --- The thread's quit message (the hall window's destruction posts it; the main loop ends on it). ---
  void PostQuitMessage(int code) { quitMessage_ = code; }
  std::optional<int> TakeQuitMessage() { return std::exchange(quitMessage_, std::nullopt); }

  // --- Timer service; UI thread. Callbacks run on the timer queue's workers. ---
  void StartTimer(std::int32_t id, std::int32_t period, std::int32_t param);
  void KillTimer(std::int32_t id, std::int32_t param);
  void KillWinTimer(std::int32_t param);
  void KillAllTimers();
  // The running timers as (id, param) pairs, oldest first.
  std::vector<std::pair<std::int32_t, std::int32_t>> Timers() const;
  // What the keep-alive timer does on expiry (set before the timer starts): the hall sends the keep-alive on
  // its hall and game connections.
  std::function<void()> keepAlive;

  // --- Tray and web pages (hall/app/tray.cpp). ---
  void OnTrayCommand(int command);
  void OnTrayNotify(std::uint32_t mouseMessage);
  void OpenHomePage();
  void OpenRechargePage();

  // --- Event queue: appended from any thread, consumed only on the UI thread. ---
  void PostEvent(const AppEvent& event);
  // Copies the front record into `event` and removes it; false when the queue is empty.
  bool TakeEvent(AppEvent& event);
  bool HasEvents();

  // --- Server endpoints (kinds 1, 3 and 7). ---
  // The endpoint of that kind, or null for any other kind.
  ServerEndpoint* Endpoint(std::int32_t kind);

  // --- Login and registration exchanges (network side, run on socket and timer threads). ---
  void SendLoginRequest();
  void OnLoginResult(std::span<const std::uint8_t> body);
  void OnServerList(std::span<const std::uint8_t> body);
  void ConnectRegister();
  // The texts are cut to their slots: city 5, county 7, name, nickname and recommender 13, digest 33 units.
  void SendRegisterRequest(std::u16string_view cityCode, std::u16string_view name,
                           std::u16string_view nickname, std::uint8_t sex, std::u16string_view passwordDigest,
                           std::u16string_view recommender, std::u16string_view countyCode);
  bool SetServerAddress(std::int32_t type, std::int32_t kind, std::uint16_t port, const std::u16string* host);
  void SendIdentification(std::int32_t type);
  void SendKeepAlive(std::int32_t connection);
  void OnConnectionEvent(std::int32_t type, std::int32_t kind);

  // --- Login fields, filled by the login and registration dialogs. ---
  std::int32_t loginKind = 1;
  std::array<char16_t, 13> userName{};
  std::array<char16_t, 33> passwordDigest{};
  std::array<char16_t, 13> regUserName{};
  std::array<char16_t, 33> regPassword{};
  // Written by the login connection's socket thread, read on the UI thread.
  std::atomic<std::uint8_t> loggedIn{0};
  std::u16string serverName;

  // Written on the socket thread before the login dialog is told the login is done; read by the hall after.
  CVXPlayer player;

  std::u16string title;  // cached window title, empty until first asked
  std::atomic<std::int32_t> regPageOpened{0};

  // Window handles of the open login and registration dialogs (0 when none): network threads post to them.
  std::atomic<std::uint32_t> loginDialog{0};
  std::atomic<std::uint32_t> registerDialog{0};

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // Hands a record to the hall window's script, then deletes a packet event's packet.
  void DispatchToHallWindow(AppEvent& record);
  void DeleteTimer(TimerEntry& entry);
  void OnTimer(const TimerEntry& entry) const;

  std::mutex queueLock_;
  // A ring of records that only grows, so that a steady stream of events costs no allocation.
  std::vector<AppEvent> eventQueue_;
  std::size_t queueHead_ = 0;
  std::size_t queueCount_ = 0;
  platform::InstanceGuard instanceGuard_;
  ServerEndpoint hallServer_, thirdServer_, pictureServer_;
  std::unique_ptr<std::FILE, FileCloser> netFile_;
  std::unique_ptr<platform::TimerQueue> timerQueue_;
  std::deque<std::unique_ptr<TimerEntry>> timers_;
  std::optional<int> quitMessage_;
  std::unique_ptr<platform::FrameClock> frameClock_;
};

// The singleton, constructed on first call and destroyed at process exit.
CVXApp* GetApp();
