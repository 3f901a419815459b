// CVXApp: the hall's process-wide application object, the state every layer of the hall may reach: the event
// queue, the timer service, the login fields, the player record, the server endpoints and the single-instance
// guard. It runs nothing itself: the start-up, the two loops and the tray are the top layer's (hall/app), the
// login exchanges the login layer's (hall/login).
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
#include <string>
#include <utility>
#include <vector>

#include "hall/core/app_event.h"
#include "hall/core/player.h"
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

  // --- The single-instance guard. ---
  // True when another hall holds the single-instance guard; otherwise this process now holds it.
  bool IsAlreadyRunning();
  // The guard's name: seven fixed UTF-16 units (tests running side by side use names of their own).
  static const std::u16string kInstanceGuardName;
  std::u16string instanceGuardName = kInstanceGuardName;
  // Lets a new instance start (ReturnToLogin, the hall window's close). Nothing when not held.
  void ReleaseInstanceGuard();

  // --- The thread's quit message (the hall window's destruction posts it; the main loop ends on it). ---
  void PostQuitMessage(int code) { quitMessage_ = code; }
  std::optional<int> TakeQuitMessage() { return std::exchange(quitMessage_, std::nullopt); }

  // --- Timer service; UI thread. Callbacks run on the timer queue's workers. ---
  void StartTimer(std::int32_t id, std::int32_t period, std::int32_t param);
  void KillTimer(std::int32_t id, std::int32_t param);
  void KillWinTimer(std::int32_t param);
  void KillAllTimers();
  // Every timer but the hall's own two (TIMER_KEEPALIVE, TIMER_RESERVED): those the scripts started.
  void KillScriptTimers();
  // The running timers as (id, param) pairs, oldest first.
  std::vector<std::pair<std::int32_t, std::int32_t>> Timers() const;
  // What the keep-alive timer does on expiry (set before the timer starts): the hall sends the keep-alive on
  // its hall and game connections.
  std::function<void()> keepAlive;

  // --- Event queue: appended from any thread, consumed only on the UI thread. ---
  void PostEvent(const AppEvent& event);
  // Copies the front record into `event` and removes it; false when the queue is empty.
  bool TakeEvent(AppEvent& event);
  bool HasEvents();

  // --- Server endpoints (kinds 1, 3 and 7). ---
  // The endpoint of that kind, or null for any other kind.
  ServerEndpoint* Endpoint(std::int32_t kind);

  // --- Login fields, filled by the login and registration dialogs. ---
  std::int32_t loginKind = 1;
  std::array<char16_t, 13> userName{};
  std::array<char16_t, 33> passwordDigest{};
  std::array<char16_t, 13> regUserName{};
  std::array<char16_t, 33> regPassword{};
  // Written by the login connection's socket thread, read on the UI thread.
  std::atomic<std::uint8_t> loggedIn{0};
  std::u16string serverName;
  // game.ini [VERSION] version as the login dialog read it: the application's version for the scripts.
  std::u16string appVersion;

  // Written on the socket thread before the login dialog is told the login is done; read by the hall after.
  CVXPlayer player;

  std::atomic<std::int32_t> regPageOpened{0};

  // Window handles of the open login and registration dialogs (0 when none): network threads post to them.
  std::atomic<std::uint32_t> loginDialog{0};
  std::atomic<std::uint32_t> registerDialog{0};

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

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
};

// The singleton, constructed on first call and destroyed at process exit.
CVXApp* GetApp();
