// What the connections report, and to whom: the object given to SetConnectionReports (the login layer's
// exchanges in the hall). The connections know sockets and packets only; everything a report leads to (the
// event queue, the dialogs, the replies of the login exchange) is the receiver's.
#pragma once

#include <cstdint>
#include <span>

namespace net {

// Every call comes on the thread the event happened on: a socket's I/O thread, or the caller of Connect.
class ConnectionReports {
 public:
  virtual ~ConnectionReports() = default;

  // A connection event (ConnectionEventKind) of the connection with that number (ConnectionType).
  virtual void OnConnectionEvent(std::int32_t type, std::int32_t kind) = 0;
  // The server asked for the identification of the connection with the number `type`.
  virtual void OnIdentifyRequest(std::int32_t type) = 0;
  // A script connection received a packet, now held by the packet registry under `handle`.
  virtual void OnPacket(std::int32_t handle) = 0;
  // The login connection is up, or sent its login result or its server list (message bodies).
  virtual void OnLoginConnected() = 0;
  virtual void OnLoginResult(std::span<const std::uint8_t> body) = 0;
  virtual void OnServerList(std::span<const std::uint8_t> body) = 0;
  // The registration connection is up, a connect of it has returned (after any failure report), or the
  // server sent its registration result code.
  virtual void OnRegisterConnected() = 0;
  virtual void OnRegisterConnectReturned() = 0;
  virtual void OnRegisterResult(std::int32_t code) = 0;
};

// Gives every connection its receiver of reports; null (the start) drops every report. Safe from any thread;
// the receiver must outlive the connections' use of it.
void SetConnectionReports(ConnectionReports* reports);

}  // namespace net
