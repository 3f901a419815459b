// CVXApp: the hall's process-wide application object. This header holds its state and the event queue, which
// every layer of the hall may reach; the start-up, the two loops and the timers are defined in the top layer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

#include "hall/app/app_event.h"
#include "hall/app/player.h"

// A server address stored by kind: 1 hall server, 3 the third endpoint, 7 picture server.
struct ServerEndpoint {
  std::string host;  // ANSI
  std::uint16_t port = 0;
};

class CVXApp {
 public:
  CVXApp();
  virtual ~CVXApp();
  CVXApp(const CVXApp&) = delete;
  CVXApp& operator=(const CVXApp&) = delete;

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
  std::uint8_t loggedIn = 0;
  std::u16string serverName;

  // Written on the socket thread before the login dialog is told the login is done; read by the hall after.
  CVXPlayer player;

  std::u16string title;  // cached window title, empty until first asked
  std::atomic<std::int32_t> regPageOpened{0};

  // Window handles of the open login and registration dialogs (0 when none): network threads post to them.
  std::atomic<std::uint32_t> loginDialog{0};
  std::atomic<std::uint32_t> registerDialog{0};

 private:
  std::mutex queueLock_;
  std::deque<AppEvent> eventQueue_;
  ServerEndpoint hallServer_, thirdServer_, pictureServer_;
};

// The singleton, constructed on first call and destroyed at process exit.
CVXApp* GetApp();
