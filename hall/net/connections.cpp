/*
 * Turns the socket callbacks of the connections into calls on one replaceable receiver, and
 * carries packets the other way. An outgoing packet is serialised into a buffer and passes through
 * the virtual SendBytes to the socket. An incoming message is split into command and body, then
 * either reported by its meaning or, on script connections, stored in the packet registry and
 * reported by handle. The connection objects are made on first request, and an atomic pointer for
 * each class lets shutdown find them without making them.
 */
#include "hall/net/connections.h"

#include <algorithm>

#include "hall/net/connection_reports.h"
#include "hall/net/packet.h"
#include "hall/net/packet_registry.h"
#include "hall/net/platform_commands.h"
#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"

namespace {

using namespace platform_commands;

// The message a received buffer holds: its command and body.
struct Received {
  std::int32_t command = 0;
  std::span<const std::uint8_t> body;

  // A message shorter than the header leaves command 0 and an empty body. The body is a view into
  // the buffer, so it must not be kept after the callback.
  explicit Received(const commlib::Buffer& buffer) {
    const std::span<const std::uint8_t> bytes = buffer.Used();
    if (bytes.size() < commlib::kHeaderSize) return;
    command = platform::ReadI32(bytes.data());
    body = bytes.subspan(commlib::kHeaderSize);
  }
  // Body byte 0, or 0 for an empty body.
  std::int32_t FirstByte() const { return body.empty() ? 0 : body[0]; }
};

// Stands in until a receiver is given: every report is dropped.
class DroppedReports final : public net::ConnectionReports {
 public:
  void OnConnectionEvent(std::int32_t, std::int32_t) override {}
  void OnIdentifyRequest(std::int32_t) override {}
  void OnPacket(std::int32_t) override {}
  void OnLoginConnected() override {}
  void OnLoginResult(std::span<const std::uint8_t>) override {}
  void OnServerList(std::span<const std::uint8_t>) override {}
  void OnRegisterConnected() override {}
  void OnRegisterConnectReturned() override {}
  void OnRegisterResult(std::int32_t) override {}
};

DroppedReports droppedReports;
// Read on I/O threads while another thread may replace it, hence atomic. It never holds null,
// which lets Reports() dereference it unchecked.
std::atomic<net::ConnectionReports*> reports{&droppedReports};

net::ConnectionReports& Reports() {
  return *reports.load();
}

}  // namespace

void net::SetConnectionReports(ConnectionReports* receiver) {
  reports = receiver != nullptr ? receiver : &droppedReports;
}

// Only the first call stores host and port. A later Connect to another address uses that address
// once, and Reconnect still goes to the first.
commlib::ClientSocket& net::Connection::SocketFor(const char* host, std::uint16_t port) {
  if (!HasSocket()) {
    ownedSocket_ = std::make_unique<commlib::ClientSocket>();
    ownedSocket_->RegSocketEventObserver(this);
    host_ = host != nullptr ? host : "";
    port_ = port;
    // Published last: a thread that sees a non-null socket_ finds the socket with its observer
    // already registered.
    socket_ = ownedSocket_.get();
  }
  return *socket_.load();
}

int net::Connection::Connect(const char* host, std::uint16_t port) {
  const int connected = SocketFor(host, port).ConnectServer(host, port);
  ReportConnect(connected != 0);
  return connected;
}

void net::Connection::ConnectInBackground(const char* host, std::uint16_t port,
                                          std::function<void(bool connected)> returned) {
  // The callback captures `this`, so the connection must outlive the pending connect.
  SocketFor(host, port)
      .BeginConnectServer(host, port, [this, returned = std::move(returned)](bool connected) {
        ReportConnect(connected);
        if (returned) returned(connected);
      });
}

int net::Connection::Close() {
  // The OnClose overrides compare against this reason, so a close the hall itself asked for is not
  // reported as a lost connection.
  if (commlib::ClientSocket* socket = socket_.load()) socket->UnInite(commlib::CLIENT_CLOSE_BY_CLIENT);
  return 1;
}

int net::Connection::Send(commlib::Buffer* buffer) {
  return buffer != nullptr ? SendBytes(buffer->Used()) : 0;
}

int net::Connection::SendBytes(std::span<const std::uint8_t> bytes) {
  commlib::ClientSocket* socket = socket_.load();
  return socket != nullptr ? socket->SendIOData(bytes.data(), bytes.size()) : 0;
}

int net::Connection::Reconnect() {
  // A local copy, because a first connect made through here assigns host_ from the very pointer it
  // is given.
  const std::string host = host_;
  return Connect(host.c_str(), port_);
}

int SendPacket(net::Connection& connection, const CVXPacket& packet) {
  commlib::Buffer* buffer = commlib::BufferAllocator::GetInstance().Allocate(commlib::BUFFER_LEVEL_DEFAULT);
  packet.AppendWire(*buffer);
  const int sent = connection.Send(buffer);
  // Released whatever Send returned; this function gives up its own reference and keeps no buffer
  // after a failed send.
  buffer->Release();
  return sent;
}

// The body length comes from the span, not from the size field in the header: a 12-byte span gives
// a 4-byte body. Anything shorter than a header is dropped.
void ReportPacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < commlib::kHeaderSize) return;
  const std::span<const std::uint8_t> body = packet.subspan(commlib::kHeaderSize);
  auto received = std::make_unique<CVXPacket>(platform::ReadI32(packet.data()), body.size());
  // Copied straight into the storage rather than written, so both positions stay 0 and the first
  // read starts at the first body byte.
  if (!body.empty()) std::copy(body.begin(), body.end(), received->MutableBytes().begin());
  const std::int32_t handle = PacketRegistry::Instance().Add(std::move(received));
  // Handle 0 names no packet, so there is nothing to report.
  if (handle != 0) Reports().OnPacket(handle);
}

int net::ScriptConnection::OnReceive(commlib::Buffer* buffer) {
  const Received message(*buffer);
  // Identification requests are consumed here and never become script packets. The first body byte
  // is passed on as the connection number, so a body starting with 4 asks about the game
  // connection.
  if (message.command == kIdentifyRequest) {
    Reports().OnIdentifyRequest(message.FirstByte());
  } else {
    ReportPacket(buffer->Used());
  }
  return 1;
}

int net::ScriptConnection::OnClose(int closeType) {
  if (closeType != commlib::CLIENT_CLOSE_BY_CLIENT) Reports().OnConnectionEvent(type_, kConnectionClosed);
  return 1;
}

int net::ScriptConnection::OnConnected(int, int) {
  Reports().OnConnectionEvent(type_, kConnectionUp);
  return 1;
}

// Success stays silent here because OnConnected has its own report; adding one would announce the
// connection twice.
void net::ScriptConnection::ReportConnect(bool connected) {
  if (!connected) Reports().OnConnectionEvent(type_, kConnectFailed);
}

// Replaces the base version without calling it, so the picture connection reports no
// kConnectionUp. It only opens the gate that SendBytes checks.
int CJMPicNet::OnConnected(int, int) {
  connected_ = true;
  return 1;
}

int CJMPicNet::SendBytes(std::span<const std::uint8_t> bytes) {
  return connected_ ? net::ScriptConnection::SendBytes(bytes) : 1;
}

void CJMPicNet::ReportConnect(bool connected) {
  if (!connected) Reports().OnConnectionEvent(kPictureConnection, kConnectFailed);
}

int CJMLoginNet::OnConnected(int, int) {
  Reports().OnLoginConnected();
  return 1;
}

int CJMLoginNet::OnReceive(commlib::Buffer* buffer) {
  const Received message(*buffer);
  // Other commands are ignored, and the callback still returns 1.
  if (message.command == kLoginResult) {
    Reports().OnLoginResult(message.body);
  } else if (message.command == kServerList) {
    Reports().OnServerList(message.body);
  }
  return 1;
}

int CJMLoginNet::OnClose(int closeType) {
  if (closeType != commlib::CLIENT_CLOSE_BY_CLIENT)
    Reports().OnConnectionEvent(kLoginConnection, kConnectionClosed);
  return 1;
}

void CJMLoginNet::ReportConnect(bool connected) {
  if (!connected) Reports().OnConnectionEvent(kLoginConnection, kConnectFailed);
}

int CJMRegNet::OnConnected(int, int) {
  Reports().OnRegisterConnected();
  return 1;
}

int CJMRegNet::OnReceive(commlib::Buffer* buffer) {
  const Received message(*buffer);
  if (message.command == kIdentifyRequest) {
    Reports().OnIdentifyRequest(message.FirstByte());
  } else if (message.command == kRegisterResult) {
    Reports().OnRegisterResult(message.FirstByte());
  }
  return 1;
}

int CJMRegNet::OnClose(int closeType) {
  if (closeType != commlib::CLIENT_CLOSE_BY_CLIENT)
    Reports().OnConnectionEvent(kRegisterConnection, kRegisterConnectionClosed);
  return 1;
}

void CJMRegNet::ReportConnect(bool connected) {
  if (!connected) Reports().OnConnectionEvent(kRegisterConnection, kConnectFailed);
  // Sent after success and failure alike, so the receiver can tell that the attempt is over.
  Reports().OnRegisterConnectReturned();
}

namespace {

// One pointer per connection class, null until Instance first runs for that class. Reading it
// creates nothing.
template <typename Net>
std::atomic<Net*> made{nullptr};

template <typename Net>
Net& Instance() {
  // The static initialiser runs once even when threads race. The assignment also stores the new
  // object in `made` and yields the same pointer.
  static Net* const net = made<Net> = new Net;
  return *net;
}

template <typename Net>
void CloseIfMade() {
  // An object that was made but never connected has no socket, and its Close does nothing.
  if (Net* net = made<Net>.load()) net->Close();
}

}  // namespace

CJMClientNet& GetClientNet() {
  return Instance<CJMClientNet>();
}
CJMGameNet& GetGameNet() {
  return Instance<CJMGameNet>();
}
CJMPicNet& GetPicNet() {
  return Instance<CJMPicNet>();
}
CJMLoginNet& GetLoginNet() {
  return Instance<CJMLoginNet>();
}
CJMRegNet& GetRegNet() {
  return Instance<CJMRegNet>();
}
bool PicNetExists() {
  return made<CJMPicNet>.load() != nullptr;
}

// A lookup with a valid number makes the object if needed, so asking for 7 also turns PicNetExists
// true.
net::ScriptConnection* FindScriptConnection(std::int32_t type) {
  switch (type) {
    case kHallConnection:
      return &GetClientNet();
    case kGameConnection:
      return &GetGameNet();
    case kPictureConnection:
      return &GetPicNet();
    default:
      return nullptr;
  }
}

net::IdentifiedConnection* FindIdentifiedConnection(std::int32_t type) {
  switch (type) {
    case kHallConnection:
      return &GetClientNet();
    case kGameConnection:
      return &GetGameNet();
    default:
      return nullptr;
  }
}

void CloseAllConnections() {
  CloseIfMade<CJMClientNet>();
  CloseIfMade<CJMGameNet>();
  CloseIfMade<CJMLoginNet>();
  CloseIfMade<CJMPicNet>();
  CloseIfMade<CJMRegNet>();
}
