// A test's own server end on 127.0.0.1: accepts clients and reads and writes raw bytes with bounded waits, so
// a broken client makes a test fail instead of hang. Test code only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"

namespace commlib::testing {

// Long enough never to trip on a loaded machine; only a broken client waits this long.
inline constexpr int kPeerWaitMs = 20000;

struct WirePacket {
  std::int32_t command = 0;
  std::vector<std::uint8_t> body;
  bool operator==(const WirePacket&) const = default;
};

inline std::vector<std::uint8_t> EncodePacket(std::int32_t command, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> bytes(kHeaderSize + body.size());
  platform::WriteI32(bytes.data(), command);
  platform::WriteI32(bytes.data() + 4, static_cast<std::int32_t>(body.size()));
  std::copy(body.begin(), body.end(), bytes.begin() + kHeaderSize);
  return bytes;
}

// One accepted connection.
class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~PeerConnection() { Close(); }
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  bool Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool WritePacket(std::int32_t command, std::span<const std::uint8_t> body = {}) {
    return Write(EncodePacket(command, body));
  }

  // The next whole packet, or nothing when the client closed or nothing came in time.
  std::optional<WirePacket> ReadPacket() {
    for (;;) {
      std::span<const std::uint8_t> packet;
      std::span<const std::uint8_t> input(unread_.data() + consumed_, unread_.size() - consumed_);
      const std::size_t before = input.size();
      const FrameDecoder::Result result = decoder_.Next(input, packet);
      consumed_ += before - input.size();
      if (result == FrameDecoder::Result::kBad) return std::nullopt;
      if (result == FrameDecoder::Result::kPacket) {
        WirePacket out;
        out.command = platform::ReadI32(packet.data());
        out.body.assign(packet.begin() + kHeaderSize, packet.end());
        return out;
      }
      unread_.clear();
      consumed_ = 0;
      if (!Fill()) return std::nullopt;
    }
  }

  // True once the client has closed its end (end of stream) within the wait.
  bool WaitForClose() {
    for (;;) {
      if (!Fill()) return eof_;
    }
  }
  // True once the other end has gone within the wait, closed or reset (a close with bytes left unread).
  bool WaitForEnd() {
    for (;;) {
      if (!Fill()) return eof_ || reset_;
    }
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

 private:
  bool Fill() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, kPeerWaitMs) <= 0) return false;
    std::uint8_t chunk[65536];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof_ = n == 0;
      reset_ = n < 0 && errno == ECONNRESET;
      return false;
    }
    unread_.insert(unread_.end(), chunk, chunk + n);
    return true;
  }

  int fd_;
  FrameDecoder decoder_;
  std::vector<std::uint8_t> unread_;
  std::size_t consumed_ = 0;
  bool eof_ = false;
  bool reset_ = false;
};

// A client of a server on 127.0.0.1 (the same raw reads and writes), or null when the connect failed.
inline std::unique_ptr<PeerConnection> ConnectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PeerConnection>(fd);
}

// A TCP socket bound to 127.0.0.1:port (0: a port the system picks); `shared`: other sockets that ask the
// same may bind the port too.
inline int BindLoopback(std::uint16_t port, bool shared) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (shared) {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

inline std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

class LoopbackPeer {
 public:
  LoopbackPeer() {
    fd_ = BindLoopback(0, true);  // shared with the holder of StopListening
    listen(fd_, 16);
    port_ = BoundPort(fd_);
  }
  ~LoopbackPeer() {
    StopListening();
    if (holder_ >= 0) close(holder_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t Port() const { return port_; }

  // The next client that connected, or null when none came in time.
  std::unique_ptr<PeerConnection> Accept() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, kPeerWaitMs) <= 0) return nullptr;
    const int client = accept(fd_, nullptr, nullptr);
    return client < 0 ? nullptr : std::make_unique<PeerConnection>(client);
  }

  // Closes the listening socket: later connects to Port() are refused. A socket that does not listen keeps
  // the port bound first, so that no other program on the machine can take it and answer them.
  void StopListening() {
    if (fd_ < 0) return;
    holder_ = BindLoopback(port_, true);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int holder_ = -1;
  std::uint16_t port_ = 0;
};

// A server on 127.0.0.1 that does not answer: a listener whose accept queue is full and never served, so the
// system drops further connection requests to it and a connect there waits until it is given up or times out.
class SilentListener {
 public:
  SilentListener() {
    fd_ = BindLoopback(0, false);
    listen(fd_, 0);
    port_ = BoundPort(fd_);
    filler_ = ConnectLoopback(port_);  // takes the queue's one place (a backlog of 0 on Linux)
  }
  ~SilentListener() {
    filler_.reset();
    if (fd_ >= 0) close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::uint16_t Port() const { return port_; }

  // Whether a connect to Port() is waiting for an answer right now (its request sent, in the system's table
  // of IPv4 connections).
  bool ConnectWaiting() const { return ConnectsWaiting() > 0; }
  // How many connects to Port() wait so.
  int ConnectsWaiting() const {
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port_);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    int waiting = 0;
    while (std::getline(table, line)) {
      char local[64], peer[64], state[8];
      if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, peer, state) == 3 &&
          remote == std::string(peer) && std::string(state) == "02")  // SYN_SENT
        ++waiting;
    }
    return waiting;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::unique_ptr<PeerConnection> filler_;
};

}  // namespace commlib::testing
