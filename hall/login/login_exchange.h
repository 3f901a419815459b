// The login, registration, identification and keep-alive exchanges: where the login and registration
// dialogs and the connections' reports meet. The dialogs fill the application object's login fields and call
// the Send and Connect functions; the connections report to this object, which answers on the connections,
// copies the login result into the application object, queues events and posts to the dialogs.
//
// The report functions run on socket and timer threads; the dialogs call from the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "hall/net/connection_reports.h"

class CVXApp;

namespace login {

class LoginExchange final : public net::ConnectionReports {
 public:
  explicit LoginExchange(CVXApp& app) : app_(app) {}

  // The login request from the login fields, on the login connection.
  void SendLoginRequest();
  // A login result body: code 1 fills the player record; any other code ends the login with its message.
  void OnLoginResult(std::span<const std::uint8_t> body) override;
  // The server list body: the addresses stored, then the login dialog told the login is done.
  void OnServerList(std::span<const std::uint8_t> body) override;
  // Connects the registration connection to update.ini [REG] IP and PORT.
  void ConnectRegister();
  // The texts are cut to their slots: city 5, county 7, name, nickname and recommender 13, digest 33 units.
  void SendRegisterRequest(std::u16string_view cityCode, std::u16string_view name,
                           std::u16string_view nickname, std::uint8_t sex, std::u16string_view passwordDigest,
                           std::u16string_view recommender, std::u16string_view countyCode);
  // Stores a hall endpoint (type 1) or connects the game connection (type 4); false for a null host.
  bool SetServerAddress(std::int32_t type, std::int32_t kind, std::uint16_t port, const std::u16string* host);
  void SendIdentification(std::int32_t type);
  void SendKeepAlive(std::int32_t connection);
  void OnConnectionEvent(std::int32_t type, std::int32_t kind) override;

  void OnIdentifyRequest(std::int32_t type) override { SendIdentification(type); }
  void OnPacket(std::int32_t handle) override;
  void OnLoginConnected() override;
  // A login starts: the login connection connects in the background; `returned` runs with the outcome on the
  // connection's thread, after a failure has been reported.
  void ConnectLogin(const std::string& host, std::uint16_t port,
                    std::function<void(bool connected)> returned);
  // The person gave up waiting: the pending login ends without an answer, its connection closes and a
  // connect under way fails, both without a message; a connection made meanwhile sends no request.
  void CancelLogin();
  void OnRegisterConnected() override;
  void OnRegisterConnectReturned() override;
  void OnRegisterResult(std::int32_t code) override;

 private:
  CVXApp& app_;
  // From the login request to its result: a server that closes the connection meanwhile ends the login
  // with the connection failure rather than leaving the dialog waiting for an answer that cannot come.
  std::atomic<bool> loginPending_{false};
  // From CancelLogin to the next ConnectLogin.
  std::atomic<bool> loginCancelled_{false};
};

// The exchanges of GetApp(), given to the connections as their receiver of reports on first use.
LoginExchange& GetLoginExchange();

}  // namespace login
