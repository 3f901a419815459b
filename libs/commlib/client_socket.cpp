#include "libs/commlib/client_socket.h"

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "libs/commlib/frame_decoder.h"

namespace commlib {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// Threads: the I/O thread owns the socket, the resolver, the timer, the decoder and `state`. The send queue
// and `generation` (which connection is current) are shared with the senders under `sendLock`.
struct ClientSocket::Impl {
  enum class State { kIdle, kConnecting, kConnected };

  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::ip::tcp::socket socket{io};
  asio::ip::tcp::resolver resolver{io};
  asio::steady_timer connectTimer{io};
  std::thread thread;
  std::atomic<ITcpSocketClientObserver*> observer{nullptr};

  // I/O thread only.
  State state = State::kIdle;
  std::uint64_t attempt = 0;  // the connect attempt that handlers belong to
  ConnectDone connectDone;    // of the connect under way
  FrameDecoder decoder;
  std::unique_ptr<std::array<std::uint8_t, kReadChunk>> readChunk =
      std::make_unique<std::array<std::uint8_t, kReadChunk>>();
  Buffer received;
  std::vector<std::uint8_t> inflight;  // the batch being written
  std::size_t inflightWritten = 0;     // of it, the bytes the socket has taken

  // Shared with senders.
  std::mutex sendLock;
  std::atomic<bool> open{false};  // the current connection takes sends
  std::uint64_t generation = 0;   // bumped for every connection made
  bool writing = false;           // a write is posted or in flight
  std::vector<std::uint8_t> pending;

  Impl() {
    thread = std::thread([this] {
      // An exception from an observer must not end the thread: drop it and keep serving.
      for (;;) {
        try {
          io.run();
          return;
        } catch (...) {
        }
      }
    });
  }

  ~Impl() {
    observer = nullptr;
    work.reset();
    io.stop();
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

  bool OnIoThread() const { return std::this_thread::get_id() == thread.get_id(); }

  template <typename Event>
  void Notify(Event&& event) {
    if (ITcpSocketClientObserver* target = observer.load()) event(*target);
  }

  void FinishConnect(bool connected) {
    if (ConnectDone done = std::exchange(connectDone, nullptr)) done(connected);
  }

  void BeginConnect(const std::string& host, std::uint16_t port, ConnectDone done) {
    if (state == State::kConnecting) {
      if (done) done(false);  // another connect is under way
      return;
    }
    if (state == State::kConnected) CloseConnection(CLIENT_CLOSE_BY_CLIENT);
    connectDone = std::move(done);
    if (host.empty() || port == 0) {
      FinishConnect(false);
      return;
    }
    state = State::kConnecting;
    const std::uint64_t current = ++attempt;

    connectTimer.expires_after(kConnectTimeout);
    connectTimer.async_wait([this, current](const asio::error_code& error) {
      if (error || current != attempt || state != State::kConnecting) return;
      ++attempt;  // late resolver or connect completions of this attempt are ignored
      resolver.cancel();
      asio::error_code ignored;
      socket.close(ignored);
      state = State::kIdle;
      Notify([](ITcpSocketClientObserver& o) { o.OnConnectTimeout(); });
      FinishConnect(false);
    });

    asio::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (!error) {
      ConnectTo(current, std::vector<asio::ip::tcp::endpoint>{{address, port}});
      return;
    }
    resolver.async_resolve(host, std::to_string(port),
                           [this, current](const asio::error_code& resolveError,
                                           const asio::ip::tcp::resolver::results_type& results) {
                             if (current != attempt) return;
                             if (resolveError) {
                               FailConnect();
                               return;
                             }
                             ConnectTo(current, results);
                           });
  }

  template <typename Endpoints>
  void ConnectTo(std::uint64_t current, const Endpoints& endpoints) {
    asio::async_connect(
        socket, endpoints,
        [this, current](const asio::error_code& error, const asio::ip::tcp::endpoint& remote) {
          if (current != attempt) return;
          if (error) {
            FailConnect();
            return;
          }
          Connected(remote);
        });
  }

  // A connect under way fails now, as if refused: ConnectServer returns 0 and no event is raised.
  void AbortConnect() {
    if (state != State::kConnecting) return;
    ++attempt;  // late resolver or connect completions of this attempt are ignored
    resolver.cancel();
    FailConnect();
  }

  void FailConnect() {
    connectTimer.cancel();
    asio::error_code ignored;
    socket.close(ignored);
    state = State::kIdle;
    FinishConnect(false);
  }

  void Connected(const asio::ip::tcp::endpoint& remote) {
    connectTimer.cancel();
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    socket.non_blocking(true, ignored);  // writes take what the system accepts now and wait for the rest
    const int localPort = socket.local_endpoint(ignored).port();
    state = State::kConnected;
    decoder.Reset();
    std::uint64_t current;
    {
      std::lock_guard lock(sendLock);
      current = ++generation;
      pending.clear();
      writing = false;
      open = true;
    }
    inflight.clear();
    inflightWritten = 0;
    Notify([&](ITcpSocketClientObserver& o) { o.OnConnected(localPort, remote.port()); });
    StartRead(current);
    FinishConnect(true);
  }

  // Ends the current connection with one closed event. A close by the client first hands the system what it
  // takes at once of the bytes already accepted for sending, so a message sent just before the close goes
  // out.
  void CloseConnection(int closeType) {
    if (state != State::kConnected) return;
    if (closeType == CLIENT_CLOSE_BY_CLIENT) {
      asio::error_code ignored;
      WriteWhatFits(ignored);
    }
    {
      std::lock_guard lock(sendLock);
      open = false;
      pending.clear();
      writing = false;
      ++generation;  // outstanding reads and writes of this connection are ignored
    }
    asio::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    state = State::kIdle;
    Notify([&](ITcpSocketClientObserver& o) { o.OnClose(closeType); });
  }

  void Lose(const asio::error_code& error) {
    if (error == asio::error::eof) {
      CloseConnection(CLIENT_CLOSE_BY_PEER);
      return;
    }
    Notify([&](ITcpSocketClientObserver& o) { o.OnError(error.value()); });
    CloseConnection(CLIENT_CLOSE_BY_LOSS);
  }

  void StartRead(std::uint64_t current) {
    socket.async_read_some(asio::buffer(*readChunk),
                           [this, current](const asio::error_code& error, std::size_t n) {
                             if (current != generation || state != State::kConnected) return;
                             if (error) {
                               Lose(error);
                               return;
                             }
                             if (Deliver({readChunk->data(), n})) StartRead(current);
                           });
  }

  // Hands every whole packet of the chunk to the observer; false when the connection ended meanwhile.
  bool Deliver(std::span<const std::uint8_t> input) {
    std::span<const std::uint8_t> packet;
    for (;;) {
      switch (decoder.Next(input, packet)) {
        case FrameDecoder::Result::kNeedMore:
          return true;
        case FrameDecoder::Result::kBad:
          CloseConnection(CLIENT_CLOSE_BY_LOSS);
          return false;
        case FrameDecoder::Result::kPacket:
          received.Assign(packet);
          Notify([&](ITcpSocketClientObserver& o) { o.OnReceive(&received); });
          if (!open.load(std::memory_order_relaxed)) return false;  // closed from inside the event
          break;
      }
    }
  }

  // Writes the batch in flight and then the queued bytes until the socket would block; true when nothing is
  // left. Only the I/O thread writes, so each call's bytes stay whole and in order.
  bool WriteWhatFits(asio::error_code& error) {
    for (;;) {
      if (inflightWritten == inflight.size()) {
        std::lock_guard lock(sendLock);
        inflight.clear();
        inflightWritten = 0;
        if (pending.empty()) return true;
        inflight.swap(pending);
      }
      const std::size_t n = socket.write_some(
          asio::buffer(inflight.data() + inflightWritten, inflight.size() - inflightWritten), error);
      if (error) return false;
      inflightWritten += n;
      Notify([&](ITcpSocketClientObserver& o) { o.OnSent(static_cast<int>(n)); });
    }
  }

  void StartWrite(std::uint64_t current) {
    if (current != generation || state != State::kConnected) return;
    asio::error_code error;
    if (WriteWhatFits(error)) {
      std::lock_guard lock(sendLock);
      if (current == generation && pending.empty()) {
        writing = false;
        return;
      }
    } else if (error != asio::error::would_block) {
      Lose(error);
      return;
    }
    if (current != generation) return;  // an event closed the connection
    socket.async_wait(asio::ip::tcp::socket::wait_write, [this, current](const asio::error_code& waitError) {
      if (current != generation || state != State::kConnected) return;
      if (waitError) {
        Lose(waitError);
        return;
      }
      StartWrite(current);
    });
  }
};

ClientSocket::ClientSocket() : impl_(std::make_unique<Impl>()) {}

ClientSocket::~ClientSocket() = default;

void ClientSocket::RegSocketEventObserver(ITcpSocketClientObserver* observer) {
  impl_->observer = observer;
}

int ClientSocket::ConnectServer(const char* host, std::uint16_t port) {
  if (impl_->OnIoThread()) return 0;
  std::promise<bool> done;
  std::future<bool> connected = done.get_future();
  BeginConnectServer(host, port, [&done](bool made) { done.set_value(made); });
  return connected.get() ? 1 : 0;
}

void ClientSocket::BeginConnectServer(const char* host, std::uint16_t port, ConnectDone done) {
  asio::post(impl_->io,
             [impl = impl_.get(), name = std::string(host != nullptr ? host : ""), port,
              done = std::move(done)]() mutable { impl->BeginConnect(name, port, std::move(done)); });
}

int ClientSocket::SendIOData(const void* data, std::size_t length) {
  Impl& impl = *impl_;
  std::uint64_t current;
  {
    std::lock_guard lock(impl.sendLock);
    if (!impl.open) return 0;
    if (length == 0) return 1;
    if (impl.pending.size() + length > kMaxPendingSendBytes) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    impl.pending.insert(impl.pending.end(), bytes, bytes + length);
    if (impl.writing) return 1;
    impl.writing = true;
    current = impl.generation;
  }
  asio::post(impl.io, [&impl, current] { impl.StartWrite(current); });
  return 1;
}

int ClientSocket::UnInite(int closeType) {
  Impl& impl = *impl_;
  std::uint64_t current;
  bool wasOpen;
  {
    std::lock_guard lock(impl.sendLock);
    wasOpen = impl.open;
    impl.open = false;  // no more sends, and no more packets from a read in progress
    current = impl.generation;
  }
  // The connection up at the call closes. A connect under way fails; one that completed since the call
  // (its connected event already raised) is closed like a connection that was up. Called in an event, the
  // close is of that event's connection: a connect that another thread asked for meanwhile, which runs before
  // this close does, is left alone.
  const bool inAnEvent = impl.OnIoThread();
  const std::uint64_t attemptAtCall = inAnEvent ? impl.attempt : 0;
  auto close = [&impl, current, wasOpen, closeType, inAnEvent, attemptAtCall] {
    if (inAnEvent && impl.attempt != attemptAtCall) return;  // that connect closed this connection itself
    if (impl.state == Impl::State::kConnecting) {
      impl.AbortConnect();
    } else if (current == impl.generation || (!wasOpen && impl.generation == current + 1)) {
      impl.CloseConnection(closeType);
    }
  };
  if (inAnEvent) {
    asio::post(impl.io, close);  // after the event that called it
    return 1;
  }
  // From another thread, return once the closed event is over: no event of this connection comes later.
  std::promise<void> closed;
  std::future<void> done = closed.get_future();
  asio::post(impl.io, [&close, &closed] {
    close();
    closed.set_value();
  });
  done.wait();
  return 1;
}

}  // namespace commlib
