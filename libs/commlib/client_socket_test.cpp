/*
 * Drives ClientSocket over real loopback connections and checks what it promises about framing,
 * order, closing and giving up. A Recorder, called on the socket's I/O thread, stores events under
 * a mutex; the test thread waits for them and then compares kinds, bytes and exact counts. The
 * peer's end reads and writes packets itself, so what crossed the wire is checked apart from the
 * events. A recorder is declared before the socket it serves and registered before connecting, so
 * it misses no event and outlives the I/O thread.
 */
#include "libs/commlib/client_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "libs/commlib/testing/loopback_peer.h"
#include "platform/little_endian.h"

namespace commlib {
namespace {

using testing::EncodePacket;
using testing::LoopbackPeer;
using testing::PeerConnection;
using testing::WirePacket;
using Bytes = std::vector<std::uint8_t>;

// closeType has a meaning for kClosed alone and bytes for kReceived alone; the other kinds leave
// them at 0 and empty. thread is the one that raised the event.
struct Event {
  enum Kind { kConnected, kReceived, kClosed } kind;
  int closeType = 0;
  Bytes bytes;
  std::thread::id thread;
};

// Records every event of a socket; tests wait for a number of events rather than for a time.
class Recorder : public ITcpSocketClientObserver {
 public:
  int Connect(const char*, std::uint16_t) override { return 1; }
  int Close() override { return 1; }
  int OnConnectTimeout() override {
    // Kept as a flag and not pushed as an event, so a test can expect an empty event list after a
    // time-out.
    timedOut = true;
    return 1;
  }
  int OnConnected(int, int) override {
    Push({Event::kConnected, 0, {}, std::this_thread::get_id()});
    return 1;
  }
  int OnReceive(Buffer* buffer) override {
    // Copied, because the socket assigns the next packet into this same buffer.
    const Bytes bytes(buffer->GetReadBufferPtr(0), buffer->GetReadBufferPtr(0) + buffer->GetUsed());
    Push({Event::kReceived, 0, bytes, std::this_thread::get_id()});
    // The event is already recorded here, so a close asked for below comes after it in the list.
    // onReceive goes before the closes because a test needs its connect request queued ahead of
    // the close.
    if (onReceive) onReceive();
    if (closeOnReceive != nullptr) closeOnReceive->UnInite(0);
    if (ClientSocket* socket = sendAndCloseOnReceive.first) {
      // The send has to come first: UnInite clears the open flag at once, and a send after it
      // returns 0.
      socket->SendIOData(sendAndCloseOnReceive.second.data(), sendAndCloseOnReceive.second.size());
      socket->UnInite(0);
    }
    return 1;
  }
  int Send(Buffer*) override { return 1; }
  int OnSent(int) override { return 1; }
  int OnError(int) override { return 1; }
  int OnClose(int closeType) override {
    Push({Event::kClosed, closeType, {}, std::this_thread::get_id()});
    return 1;
  }

  // The first `count` events, once that many arrived (fewer if they never do).
  std::vector<Event> WaitFor(std::size_t count) {
    // The copy returned holds everything recorded so far, which may be more than `count`. Tests
    // compare its size exactly, so a surplus event that is already there fails them too.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(testing::kPeerWaitMs),
                      [&] { return events_.size() >= count; });
    return events_;
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::function<void()> onReceive;  // on the I/O thread, before a close on receive
  ClientSocket* closeOnReceive = nullptr;
  std::pair<ClientSocket*, Bytes> sendAndCloseOnReceive{nullptr, {}};
  std::atomic<bool> timedOut{false};

 private:
  void Push(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class ClientSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { socket_.RegSocketEventObserver(&recorder_); }

  std::unique_ptr<PeerConnection> ConnectToPeer() {
    if (socket_.ConnectServer("127.0.0.1", peer_.Port()) == 0) return nullptr;
    return peer_.Accept();
  }

  // The order matters: members are destroyed in reverse, so the socket joins its I/O thread while
  // the recorder that thread calls still exists.
  LoopbackPeer peer_;
  Recorder recorder_;
  ClientSocket socket_;
};

TEST_F(ClientSocketTest, DeliversWholePacketsOnItsOwnThreadOverSplitAndCoalescedReads) {
  auto peer = ConnectToPeer();
  ASSERT_NE(peer, nullptr);

  std::vector<Bytes> sent;
  // Bodies of 0, 700, 1400 and 2100 bytes. The first packet is a bare header, so sending it byte
  // by byte splits the header itself.
  for (int i = 0; i < 4; ++i)
    sent.push_back(EncodePacket(100 + i, Bytes(static_cast<std::size_t>(i * 700), 0x30 + i)));
  sent.push_back(EncodePacket(7, {}));
  sent.push_back(EncodePacket(8, Bytes(200000, 0x77)));  // larger than one read
  // The first packet byte by byte, the rest coalesced into one write.
  for (std::uint8_t byte : sent[0]) ASSERT_TRUE(peer->Write(std::span(&byte, 1)));
  Bytes rest;
  for (std::size_t i = 1; i < sent.size(); ++i) rest.insert(rest.end(), sent[i].begin(), sent[i].end());
  ASSERT_TRUE(peer->Write(rest));

  // One connected event comes before the packets: 1 + 6 = 7 in all.
  const std::vector<Event> events = recorder_.WaitFor(1 + sent.size());
  ASSERT_EQ(events.size(), 1 + sent.size());
  EXPECT_EQ(events[0].kind, Event::kConnected);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(events[1 + i].kind, Event::kReceived);
    EXPECT_EQ(events[1 + i].bytes, sent[i]) << "packet " << i;
  }
  for (const Event& event : events) EXPECT_NE(event.thread, std::this_thread::get_id());
}

// Each sender uses its thread number as the command and as the fill byte, and numbers its messages
// in the first four body bytes. The reader can then check every packet by itself, whatever way the
// senders' messages mix.
TEST_F(ClientSocketTest, MessagesFromManyThreadsArriveWholeAndInOrder) {
  auto peer = ConnectToPeer();
  ASSERT_NE(peer, nullptr);
  constexpr int kThreads = 4, kPerThread = 400;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Sizes run from 4, just the number, to at most 3003: message 100 has 4 + 3700 % 3000 =
        // 704 bytes. The reader works the same size out again from the number it reads.
        Bytes body(static_cast<std::size_t>(4 + (i * 37) % 3000), static_cast<std::uint8_t>(t));
        platform::WriteI32(body.data(), i);
        const Bytes message = EncodePacket(t, body);
        ASSERT_NE(socket_.SendIOData(message.data(), message.size()), 0);
      }
    });
  }
  for (auto& sender : senders) sender.join();

  // The number expected next from each sender, starting at 0. Order is required within one sender
  // only, since the threads race each other.
  std::map<int, int> next;
  for (int n = 0; n < kThreads * kPerThread; ++n) {
    const std::optional<WirePacket> packet = peer->ReadPacket();
    ASSERT_TRUE(packet.has_value()) << "after " << n << " packets";
    ASSERT_GE(packet->command, 0);
    ASSERT_LT(packet->command, kThreads);
    const int seq = platform::ReadI32(packet->body.data());
    ASSERT_EQ(seq, next[packet->command]++) << "sender " << packet->command;
    ASSERT_EQ(packet->body.size(), static_cast<std::size_t>(4 + (seq * 37) % 3000));
    for (std::size_t i = 4; i < packet->body.size(); ++i) ASSERT_EQ(packet->body[i], packet->command);
  }
}

TEST_F(ClientSocketTest, EveryEndOfAConnectionGivesOneClosedEvent) {
  // lossOrPeer expects a non-zero close type, without telling peer from loss. peerStillOpen says
  // that the peer has not closed its own end, so it can watch for the client's close.
  struct Case {
    const char* name;
    std::function<void(ClientSocket&, PeerConnection&)> end;
    bool lossOrPeer;
    bool peerStillOpen;
  };
  // Sends a header with no body behind it, so the close that follows can rest on the announced
  // length alone.
  auto sendHeader = [](std::int32_t length) {
    return [length](ClientSocket&, PeerConnection& peer) {
      Bytes header(kHeaderSize);
      platform::WriteI32(header.data(), 3);
      platform::WriteI32(header.data() + 4, length);
      peer.Write(header);
    };
  };
  const Case cases[] = {
      {"client close", [](ClientSocket& socket, PeerConnection&) { socket.UnInite(0); }, false, true},
      {"peer close", [](ClientSocket&, PeerConnection& peer) { peer.Close(); }, true, false},
      {"oversized body", sendHeader(kMaxBodyLength + 1), true, true},
      {"negative body", sendHeader(-8), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder and socket for each case, so the event counts below start from zero.
    Recorder recorder;
    ClientSocket socket;
    socket.RegSocketEventObserver(&recorder);
    ASSERT_NE(socket.ConnectServer("127.0.0.1", peer_.Port()), 0);
    auto peer = peer_.Accept();
    ASSERT_NE(peer, nullptr);
    c.end(socket, *peer);
    std::vector<Event> events = recorder.WaitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Event::kClosed);
    EXPECT_EQ(events[1].closeType != 0, c.lossOrPeer);
    EXPECT_EQ(socket.SendIOData("x", 1), 0) << "no sends once closed";
    if (c.peerStillOpen) {
      EXPECT_TRUE(peer->WaitForClose()) << "the client's end is closed too";
    }

    // The socket is reused; the next connection's event follows the single closed event.
    ASSERT_NE(socket.ConnectServer("127.0.0.1", peer_.Port()), 0);
    auto second = peer_.Accept();
    ASSERT_NE(second, nullptr);
    events = recorder.WaitFor(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, Event::kConnected);
    socket.UnInite(0);
    // Read without waiting on purpose: connected, closed, connected, closed must all be there when
    // UnInite returns.
    EXPECT_EQ(recorder.Events().size(), 4u) << "a close from another thread returns after its closed event";
  }
}

TEST_F(ClientSocketTest, ConnectingAConnectedSocketClosesTheOldConnectionFirst) {
  auto first = ConnectToPeer();
  ASSERT_NE(first, nullptr);
  LoopbackPeer other;
  // The socket is still up here. The connect request closes the old connection with type 0 on the
  // I/O thread before it starts the new one, which gives the order connected, closed, connected.
  ASSERT_NE(socket_.ConnectServer("127.0.0.1", other.Port()), 0);
  auto second = other.Accept();
  ASSERT_NE(second, nullptr);
  const std::vector<Event> events = recorder_.WaitFor(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, Event::kClosed);
  EXPECT_EQ(events[1].closeType, 0);
  EXPECT_EQ(events[2].kind, Event::kConnected);
  EXPECT_TRUE(first->WaitForClose());
  // These eight bytes are a whole packet: command 1 in little-endian order, then a body length of
  // 0.
  ASSERT_NE(socket_.SendIOData("\x01\0\0\0\0\0\0\0", 8), 0);
  const std::optional<WirePacket> packet = second->ReadPacket();
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(packet->command, 1);
}

// An event that closes its connection after another thread has already asked for a new connect (it learnt
// of the event's outcome first: a refused login, say) closes only its own connection, not the new one.
TEST_F(ClientSocketTest, ACloseInAnEventLeavesAConnectAskedForMeanwhile) {
  LoopbackPeer other;
  std::promise<bool> outcome;
  std::future<bool> connected = outcome.get_future();
  // Runs in the received event, so the connect is queued before the close that closeOnReceive asks
  // for next. The first connect made the attempt count 1, which UnInite notes; the new connect
  // closes the old connection and raises the count to 2, and the close then sees 2 against 1 and
  // does nothing. The second connection receives no packet, so the promise is set once.
  recorder_.onReceive = [&] {
    socket_.BeginConnectServer("127.0.0.1", other.Port(), [&outcome](bool made) { outcome.set_value(made); });
  };
  recorder_.closeOnReceive = &socket_;
  auto first = ConnectToPeer();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->Write(EncodePacket(7, Bytes(2, 0))));
  ASSERT_EQ(connected.wait_for(std::chrono::milliseconds(testing::kPeerWaitMs)), std::future_status::ready);
  EXPECT_TRUE(connected.get());
  auto second = other.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->WaitForClose());
  ASSERT_NE(socket_.SendIOData("\x01\0\0\0\0\0\0\0", 8), 0) << "the new connection is up";
  const std::optional<WirePacket> packet = second->ReadPacket();
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(packet->command, 1);
  const std::vector<Event> events = recorder_.WaitFor(4);
  // Connected, received, closed, connected: the old connection has one closed event although both
  // the connect and UnInite meant to end it.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].kind, Event::kClosed);
  EXPECT_EQ(events[3].kind, Event::kConnected);
}

TEST_F(ClientSocketTest, FailedConnectsReturnZeroWithoutEvents) {
  // Listens just long enough to be given a port, which then refuses connections.
  LoopbackPeer closed;
  const std::uint16_t refusedPort = closed.Port();
  closed.StopListening();
  struct Case {
    const char* host;
    std::uint16_t port;
  };
  // Only the first case reaches the network. The others fail before any attempt starts, on an
  // empty host or port 0; a null host is turned into an empty one.
  const Case cases[] = {
      {"127.0.0.1", refusedPort}, {"", 0}, {"", peer_.Port()}, {"127.0.0.1", 0}, {nullptr, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(socket_.ConnectServer(c.host, c.port), 0) << (c.host ? c.host : "null") << ":" << c.port;
  }
  EXPECT_EQ(socket_.SendIOData("x", 1), 0);
  // Closing an idle socket returns 1 and raises nothing. The single event expected below confirms
  // this for the failed connects as well.
  EXPECT_EQ(socket_.UnInite(0), 1);
  // A name goes through the resolver.
  ASSERT_NE(socket_.ConnectServer("localhost", peer_.Port()), 0);
  const std::vector<Event> events = recorder_.WaitFor(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::kConnected);
}

// A send that was accepted goes out even when the connection is closed right after it, from another thread
// or from inside an event (a script's leave message followed by its close).
TEST_F(ClientSocketTest, BytesAcceptedBeforeACloseStillReachThePeer) {
  struct Case {
    const char* name;
    bool fromEvent;
  };
  for (const Case& c : {Case{"close from another thread", false}, Case{"close inside an event", true}}) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    ClientSocket socket;
    socket.RegSocketEventObserver(&recorder);
    ASSERT_NE(socket.ConnectServer("127.0.0.1", peer_.Port()), 0);
    auto peer = peer_.Accept();
    ASSERT_NE(peer, nullptr);
    const Bytes leave = EncodePacket(77, Bytes(3, 0x4C));
    if (c.fromEvent) {
      // Set before the peer writes, because the I/O thread reads this field as soon as the packet
      // arrives.
      recorder.sendAndCloseOnReceive = {&socket, leave};
      ASSERT_TRUE(peer->WritePacket(1));
    } else {
      ASSERT_NE(socket.SendIOData(leave.data(), leave.size()), 0);
      // The write was posted before this close, so the I/O thread runs it first; the close then
      // tries once more to write whatever is left.
      socket.UnInite(0);
    }
    const std::optional<WirePacket> packet = peer->ReadPacket();
    ASSERT_TRUE(packet.has_value()) << "the accepted bytes were dropped";
    EXPECT_EQ(packet->command, 77);
    EXPECT_EQ(packet->body, Bytes(3, 0x4C));
    EXPECT_TRUE(peer->WaitForClose());
    // The case inside an event has the received packet as an extra event: connected, received,
    // closed.
    const std::vector<Event> events = recorder.WaitFor(c.fromEvent ? 3 : 2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::kClosed);
    EXPECT_EQ(events.back().closeType, 0);
  }
}

// A peer that stopped reading cannot hold a close up: what the system does not take is dropped.
TEST_F(ClientSocketTest, ACloseWithAFullSendQueueReturns) {
  auto peer = ConnectToPeer();
  ASSERT_NE(peer, nullptr);
  const Bytes message = EncodePacket(5, Bytes(64 * 1024, 0x55));
  // 256 messages of 65536 + 8 bytes make 16779264 bytes, below kMaxPendingSendBytes, so every send
  // must be accepted although the peer reads nothing.
  for (int i = 0; i < 256; ++i) ASSERT_NE(socket_.SendIOData(message.data(), message.size()), 0);
  // Closed from a separate task so that its return can be held against a time limit.
  std::future<int> closed = std::async(std::launch::async, [this] { return socket_.UnInite(0); });
  ASSERT_EQ(closed.wait_for(std::chrono::milliseconds(testing::kPeerWaitMs)), std::future_status::ready);
  const std::vector<Event> events = recorder_.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, Event::kClosed);
  EXPECT_EQ(events[1].closeType, 0);
}

// Three packets go out in one write and the first one's event closes the socket. UnInite clears
// the open flag at once, and the delivery loop looks at it after each event, so packets two and
// three are not handed over even if the same read brought them.
TEST_F(ClientSocketTest, ClosingInsideTheReceivedEventStopsDelivery) {
  recorder_.closeOnReceive = &socket_;
  auto peer = ConnectToPeer();
  ASSERT_NE(peer, nullptr);
  Bytes three;
  for (int i = 0; i < 3; ++i) {
    const Bytes packet = EncodePacket(i, Bytes(5, 1));
    three.insert(three.end(), packet.begin(), packet.end());
  }
  ASSERT_TRUE(peer->Write(three));
  const std::vector<Event> events = recorder_.WaitFor(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, Event::kReceived);
  EXPECT_EQ(events[2].kind, Event::kClosed);
  EXPECT_EQ(events[2].closeType, 0);
  EXPECT_TRUE(peer->WaitForClose());
  // Counted again once the peer has seen the close, to catch a packet delivered late.
  EXPECT_EQ(recorder_.Events().size(), 3u);
}

}  // namespace
}  // namespace commlib

namespace commlib {
namespace {

// A listener whose accept queue is full drops further connection requests, so a connect there can only time
// out. Skipped where the system still completes such connects.
TEST(ClientSocketTimeoutTest, AConnectThatNeverCompletesTimesOut) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  // The address was bound with port 0, which lets the system choose; this reads back the port it
  // chose.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  // Fill the accept queue (one place with a backlog of 0 on Linux) with a connection nobody accepts.
  ClientSocket filler;
  ASSERT_NE(filler.ConnectServer("127.0.0.1", port), 0);
  Recorder recorder;
  ClientSocket socket;
  socket.RegSocketEventObserver(&recorder);
  // Blocks for as long as kConnectTimeout, as nothing else ends this attempt.
  const int connected = socket.ConnectServer("127.0.0.1", port);
  close(listener);
  if (connected != 0) GTEST_SKIP() << "this system completed a connect to a full accept queue";
  EXPECT_EQ(socket.SendIOData("x", 1), 0);
  EXPECT_TRUE(recorder.timedOut) << "the connect ran out of time rather than failing otherwise";
  EXPECT_TRUE(recorder.Events().empty()) << "a failed connect raises no closed event";
}

// Until `done` holds (a guard against a hang, never a measurement).
bool WaitUntil(const std::function<bool()>& done) {
  // Adds up the sleeps only, not the time spent in `done`. The condition is asked once more after
  // the loop, so one that came true in the last sleep still counts.
  for (int waited = 0; waited < testing::kPeerWaitMs && !done(); waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// A connect to a server that does not answer is given up by a close, without waiting for its time-out:
// one waited for on another thread, and one begun without waiting, closed by the thread that began it.
TEST(ClientSocketTimeoutTest, ACloseGivesUpAConnectUnderWay) {
  testing::SilentListener silent;
  Recorder recorder;
  ClientSocket socket;
  socket.RegSocketEventObserver(&recorder);
  std::promise<int> result;
  std::future<int> returned = result.get_future();
  std::thread connecting([&] { result.set_value(socket.ConnectServer("127.0.0.1", silent.Port())); });
  // A wait of zero only looks: the result stays in the future for the get() further down.
  const auto hasReturned = [&] {
    return returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // UnInite must not run before the connect is under way: it would find an idle socket and do
  // nothing, and the connect would then last until its time-out.
  ASSERT_TRUE(WaitUntil([&] { return silent.ConnectWaiting() || hasReturned(); }));
  if (hasReturned()) {
    // Joined before the skip leaves the function, since destroying a joinable std::thread ends the
    // program.
    connecting.join();
    GTEST_SKIP() << "this system completed a connect to a full accept queue";
  }
  socket.UnInite(0);
  connecting.join();
  EXPECT_EQ(returned.get(), 0);

  std::promise<bool> outcome;
  std::future<bool> begun = outcome.get_future();
  // No waiting is needed this time: both calls come from this thread and post to the same queue,
  // so the connect has begun when the close runs.
  socket.BeginConnectServer("127.0.0.1", silent.Port(), [&outcome](bool made) { outcome.set_value(made); });
  socket.UnInite(0);
  ASSERT_EQ(begun.wait_for(std::chrono::milliseconds(testing::kPeerWaitMs)), std::future_status::ready);
  EXPECT_FALSE(begun.get());
  EXPECT_FALSE(recorder.timedOut) << "given up, not timed out";
  EXPECT_TRUE(recorder.Events().empty()) << "a connect given up raises no event";
  EXPECT_FALSE(silent.ConnectWaiting()) << "the system's connect is dropped with it";
}

}  // namespace
}  // namespace commlib
