// The development platform server: the login, registration, hall and picture servers of the wire protocol on
// one I/O thread, with one log line per message.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <asio.hpp>

#include "tools/vxserver/account_database.h"

namespace vxserver {

enum class Role { kLogin, kRegister, kHall, kPicture };

// What one connection may hold and for how long, so that no client can take the server's memory or file
// handles for good.
struct ConnectionLimits {
  // The longest body a connection may announce before it has identified itself; login, registration and
  // identification requests are a few hundred bytes.
  std::int32_t unidentifiedBodyBytes = 4096;
  // Replies queued for a client that does not read them; past this the client is closed.
  std::size_t queuedOutputBytes = 8u << 20;
  // A connection that has not identified itself (a login or registration connection too) and sends no
  // whole packet for this long is closed. Identified connections may stay quiet.
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(5)};
  // A packet begun but not finished, or a reply the client does not take, for this long closes the
  // connection.
  std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
  // The pause before accepting again after a failed accept (out of file handles, say).
  std::chrono::milliseconds acceptRetryPause{100};
};

struct ServerConfig {
  std::string listenAddress = "127.0.0.1";   // loopback only unless asked otherwise
  std::string advertisedHost = "127.0.0.1";  // the hall and picture host sent in the server list
  std::uint16_t loginPort = 16100;
  std::uint16_t registerPort = 16101;
  std::uint16_t hallPort = 16102;
  std::uint16_t picturePort = 16103;
  std::filesystem::path dataFolder;  // pictures/ and rooms.txt
  ConnectionLimits limits;
};

class Session;

class PlatformServer {
 public:
  // Binds the four listeners (a port of 0 takes a free one); check Error().
  PlatformServer(asio::io_context& io, const ServerConfig& config, AccountDatabase& accounts,
                 std::function<void(const std::string&)> log);
  ~PlatformServer();

  const std::string& Error() const { return error_; }
  std::uint16_t Port(Role role) const;

  // Used by the sessions.
  void Log(const std::string& line) { log_(line); }
  AccountDatabase& Accounts() { return accounts_; }
  const ServerConfig& Config() const { return config_; }
  // The key text handed out at the user's last login, to be sent back in the identification.
  void IssueKey(std::int32_t userId, const std::string& key) { keys_[userId] = key; }
  // Null when the user has not logged in since the server started.
  const std::string* IssuedKey(std::int32_t userId) const {
    const auto found = keys_.find(userId);
    return found == keys_.end() ? nullptr : &found->second;
  }
  void Joined(const std::shared_ptr<Session>& session);
  void Left(Session* session);
  // Client connections alive now (any thread may ask). Each session holds the counter, as it may outlive
  // the server inside the I/O context.
  int OpenConnections() const { return openConnections_->load(); }
  std::shared_ptr<std::atomic<int>> ConnectionCounter() const { return openConnections_; }
  // Sends a packet to every identified hall client.
  void Broadcast(const std::vector<std::uint8_t>& packet);

 private:
  struct Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retry(io) {}
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retry;
    int failures = 0;  // accepts failed in a row
  };

  void Accept(Role role);
  void AcceptFailed(Role role, const asio::error_code& error);

  asio::io_context& io_;
  ServerConfig config_;
  AccountDatabase& accounts_;
  std::function<void(const std::string&)> log_;
  std::map<Role, std::unique_ptr<Listener>> listeners_;
  std::shared_ptr<std::atomic<int>> openConnections_ = std::make_shared<std::atomic<int>>(0);
  std::map<std::int32_t, std::string> keys_;
  std::map<Session*, std::weak_ptr<Session>> hallClients_;
  std::string error_;
};

const char* RoleName(Role role);

}  // namespace vxserver
