// The five server connections of the hall, each a process-wide object that owns one socket for its whole life
// and turns the socket's events into reports to the receiver given to net::SetConnectionReports.
//
//   never connected (no socket) --first Connect--> has socket (kept for every later Connect)
//
// The host and port of the first Connect are remembered; a reconnect always goes back there. Events arrive on
// the socket's I/O thread; Connect, Close and script sends come from the UI thread, keep-alives from timer
// threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "libs/commlib/client_socket.h"

class CVXPacket;

// The connection numbers of the application object and the scripts.
enum ConnectionType : std::int32_t {
  kLoginConnection = 0,
  kHallConnection = 1,
  kGameConnection = 4,
  kPictureConnection = 7,
  kRegisterConnection = 8,
};

// The kinds of connection event the connections report.
enum ConnectionEventKind : std::int32_t {
  kConnectionUp = 1,
  kConnectFailed = 2,
  kConnectionClosed = 3,
  kRegisterConnectionClosed = 4,
};

namespace net {

// One server connection: the socket it keeps for reconnects, the host and port of its first Connect. The
// socket's events reach it on the socket's thread until Close has returned: close one that was connected
// before destroying it (the application's connections live for the whole process).
class Connection : public commlib::ITcpSocketClientObserver {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to this host and port (making the socket and remembering them the first time) and reports the
  // result the way the class does; non-zero when connected.
  int Connect(const char* host, std::uint16_t port) override;
  // The same connect without waiting for it: the result is reported as Connect reports it, then `returned`
  // runs with it, both on the socket's I/O thread. Close gives it up (it then fails).
  void ConnectInBackground(const char* host, std::uint16_t port,
                           std::function<void(bool connected)> returned);
  // Closes the connection, keeping the socket; returns 1.
  int Close() override;
  int OnConnectTimeout() override { return 1; }
  int OnConnected(int, int) override { return 1; }
  int OnReceive(commlib::Buffer*) override { return 1; }
  // Sends the buffer's used bytes; the socket's result.
  int Send(commlib::Buffer* buffer) override;
  int OnSent(int) override { return 1; }
  int OnError(int) override { return 1; }
  int OnClose(int) override { return 1; }

  // Sends raw message bytes, as Send does with a buffer.
  virtual int SendBytes(std::span<const std::uint8_t> bytes);
  // Connect to the remembered host and port (empty and 0 before the first Connect).
  int Reconnect();
  // Whether the connection was ever connected (has a socket); safe from any thread.
  bool HasSocket() const { return socket_.load() != nullptr; }

 protected:
  // Called on the caller's thread once ConnectServer has returned (on the I/O thread for a connect in the
  // background). A success is reported from OnConnected instead where the class reports one: only that keeps
  // it ahead of the connection's later events.
  virtual void ReportConnect(bool connected) = 0;

 private:
  // The socket, made and the host and port remembered on the first connect.
  commlib::ClientSocket& SocketFor(const char* host, std::uint16_t port);

  std::unique_ptr<commlib::ClientSocket> ownedSocket_;
  std::atomic<commlib::ClientSocket*> socket_{nullptr};
  std::string host_;
  std::uint16_t port_ = 0;
};

// A connection whose packets go to the scripts: hall, game and picture. Command 5 asks for identification.
class ScriptConnection : public Connection {
 public:
  explicit ScriptConnection(ConnectionType type) : type_(type) {}
  // Reported here, on the I/O thread, so that the connected event reaches the queue before any packet or
  // close of the same connection.
  int OnConnected(int, int) override;
  int OnReceive(commlib::Buffer* buffer) override;
  int OnClose(int closeType) override;

  ConnectionType Type() const { return type_; }

 protected:
  void ReportConnect(bool connected) override;

 private:
  const ConnectionType type_;
};

// The hall and game connections, kept alive once identified. The flag is never cleared.
class IdentifiedConnection : public ScriptConnection {
 public:
  using ScriptConnection::ScriptConnection;
  bool IsIdentified() const { return identified_.load(); }
  void SetIdentified() { identified_ = true; }

 private:
  std::atomic<bool> identified_{false};
};

}  // namespace net

// The five connections keep the names the platform gives them.
// CJMClientNet: the hall connection (number 1).

class CJMClientNet : public net::IdentifiedConnection {
 public:
  CJMClientNet() : net::IdentifiedConnection(kHallConnection) {}
};

// CJMGameNet: the game connection (number 4).
class CJMGameNet : public net::IdentifiedConnection {
 public:
  CJMGameNet() : net::IdentifiedConnection(kGameConnection) {}
};

// CJMPicNet: the picture connection (number 7). Sends only after its connected event (earlier sends are
// dropped and count as sent); the flag is never cleared.
class CJMPicNet : public net::ScriptConnection {
 public:
  CJMPicNet() : net::ScriptConnection(kPictureConnection) {}
  int OnConnected(int, int) override;
  int SendBytes(std::span<const std::uint8_t> bytes) override;
  bool IsConnected() const { return connected_.load(); }

 protected:
  void ReportConnect(bool connected) override;

 private:
  std::atomic<bool> connected_{false};
};

// CJMLoginNet: the login connection (number 0); the login exchange's messages.
class CJMLoginNet : public net::Connection {
 public:
  int OnConnected(int, int) override;
  int OnReceive(commlib::Buffer* buffer) override;
  int OnClose(int closeType) override;

 protected:
  void ReportConnect(bool connected) override;
};

// CJMRegNet: the registration connection (number 8).
class CJMRegNet : public net::Connection {
 public:
  int OnConnected(int, int) override;
  int OnReceive(commlib::Buffer* buffer) override;
  int OnClose(int closeType) override;

 protected:
  void ReportConnect(bool connected) override;
};

// The singletons, made on first use and never destroyed.
CJMClientNet& GetClientNet();
CJMGameNet& GetGameNet();
CJMPicNet& GetPicNet();
CJMLoginNet& GetLoginNet();
CJMRegNet& GetRegNet();
// Whether GetPicNet() has made the picture connection object yet.
bool PicNetExists();
// The connection of a script connection number (1, 4 or 7), or null for any other number.
net::ScriptConnection* FindScriptConnection(std::int32_t type);
// The hall or game connection of that number, or null for any other number.
net::IdentifiedConnection* FindIdentifiedConnection(std::int32_t type);
// Closes every connection object that exists; the application calls it when it shuts down.
void CloseAllConnections();

// Sends a script packet (command, size, body) on the connection; the connection's send result. The packet is
// left as it is.
int SendPacket(net::Connection& connection, const CVXPacket& packet);

// Registers a received packet (header and body) and reports its handle.
void ReportPacket(std::span<const std::uint8_t> packet);
