// The socket side of CommLib: one TCP client connection per ClientSocket, run on an I/O thread of its own.
//
// A socket's life:   idle --ConnectServer--> connecting --ok--> connected --UnInite / peer close / loss-->
// idle
//                                                       --fail or time-out--> idle (no closed event)
// Every event reaches the registered observer on the socket's I/O thread, never on the caller's. A connection
// that was up ends with exactly one closed event.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "libs/commlib/buffer.h"

namespace commlib {

// How a connection ended, the argument of the closed event; the hall itself always closes with 0.
enum CLIENT_CLOSE_TYPE : int {
  CLIENT_CLOSE_BY_CLIENT = 0,  // UnInite, or a new ConnectServer on a connected socket
  CLIENT_CLOSE_BY_PEER = 1,    // the peer ended the stream
  CLIENT_CLOSE_BY_LOSS = 2,    // a socket error, or a stream that is not packets (bad or oversized length)
};

// A ConnectServer that has neither connected nor failed by then fails.
inline constexpr std::chrono::seconds kConnectTimeout{5};
// Bytes a connection holds for sending before SendIOData refuses more (a peer that stopped reading).
inline constexpr std::size_t kMaxPendingSendBytes = 64 * 1024 * 1024;

class InitSocket {
 public:
  // Nothing needs preparing on POSIX systems (sends never raise SIGPIPE); kept for the library's callers.
  static int StartUp() { return 1; }
  static void CleanUp() {}
};

// The events of one socket, in the library's slot order. The library raises the event slots; the connection
// classes of the hall derive from it and also implement Connect, Close and Send.
class ITcpSocketClientObserver {
 public:
  virtual ~ITcpSocketClientObserver() = default;
  virtual int Connect(const char* host, std::uint16_t port) = 0;
  virtual int Close() = 0;
  // A ConnectServer ran out of time; ConnectServer then fails.
  virtual int OnConnectTimeout() = 0;
  // The connection is up; the arguments are the local and the remote port.
  virtual int OnConnected(int localPort, int remotePort) = 0;
  // One whole packet (header and body); the buffer is the library's and valid only during the call.
  virtual int OnReceive(Buffer* buffer) = 0;
  virtual int Send(Buffer* buffer) = 0;
  // A batch of `bytes` queued bytes has been written to the socket.
  virtual int OnSent(int bytes) = 0;
  // A socket error (an errno value) is about to end the connection as a loss.
  virtual int OnError(int errorCode) = 0;
  virtual int OnClose(int closeType) = 0;
};

class ClientSocket {
 public:
  ClientSocket();
  // Stops the I/O thread without raising further events.
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // All events go to `observer`, which must outlive the socket's use.
  void RegSocketEventObserver(ITcpSocketClientObserver* observer);

  // Connects to host (ANSI name or dotted address) and port; returns non-zero when connected. Blocks until
  // then, a failure or kConnectTimeout. A connected socket first closes its connection (closed event 0).
  // Fails when called from the socket's own I/O thread.
  int ConnectServer(const char* host, std::uint16_t port);
  // The same connect without waiting for it: `done` runs on the I/O thread with its outcome (after the
  // connected event when it succeeded). A later UnInite from this thread finds it under way, however soon.
  using ConnectDone = std::function<void(bool connected)>;
  void BeginConnectServer(const char* host, std::uint16_t port, ConnectDone done);

  // Queues the bytes to be written as they are; non-zero when the connection is up and took them. Safe from
  // any number of threads at once: each call's bytes reach the wire whole, never interleaved with another
  // call's.
  int SendIOData(const void* data, std::size_t length);

  // Closes the connection with the closed event `closeType`. Called from another thread, it returns after
  // that event; called inside an event, the closed event follows that event. Bytes accepted before the close
  // are handed to the system as far as it takes them at once, the rest dropped. A connect under way fails
  // at once (ConnectServer returns 0, BeginConnectServer's `done` gets false; no event), so a caller can
  // give up on a server that does not answer; one that completed meanwhile is closed. A socket that is
  // neither connected nor connecting does nothing. Returns 1.
  int UnInite(int closeType);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace commlib
