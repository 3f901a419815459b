#include "hall/net/connections.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hall/login/testing/net_fixture.h"
#include "hall/net/packet_registry.h"
#include "platform/little_endian.h"

namespace {

using commlib::testing::LoopbackPeer;
using commlib::testing::PeerConnection;
using commlib::testing::WirePacket;
using net_testing::NetTest;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kMarker = 4242;
// The application's connection objects stay identified for the rest of the process (the flag is never
// cleared), so the cases that watch one become identified can run once per process only.
constexpr char kFreshProcessOnly[] = "the connection object was identified earlier in this process";

class ConnectionsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    Bytes record(CVXPlayer::kSize, 0);
    platform::WriteI32(record.data() + CVXPlayer::kUserId, 77);
    const std::u16string key = u"secret-key";
    for (std::size_t i = 0; i < key.size(); ++i)
      platform::WriteU16(record.data() + CVXPlayer::kCodeId + 2 * i, key[i]);
    GetApp()->player.Assign(record);
  }

  // Sends a marker packet on `connection` and returns what the peer reads up to and including it, so that a
  // test sees both what was sent and that nothing else was.
  static std::vector<WirePacket> ReadUpToMarker(net::Connection& connection, PeerConnection& peer) {
    Bytes marker(8, 0);
    platform::WriteI32(marker.data(), kMarker);
    EXPECT_NE(connection.SendBytes(marker), 0);
    std::vector<WirePacket> packets;
    while (std::optional<WirePacket> packet = peer.ReadPacket()) {
      packets.push_back(*packet);
      if (packet->command == kMarker) break;
    }
    return packets;
  }

  static std::optional<AppEvent> ConnectionState() {
    std::optional<AppEvent> event = NextEvent();
    if (event) {
      EXPECT_EQ(event->param2, MSG_CONNECTION_STATE);
    }
    return event;
  }

  LoopbackPeer peer_;
};

TEST_F(ConnectionsTest, HallConnectionIdentifiesKeepsAliveAndQueuesPackets) {
  CJMClientNet& hall = GetClientNet();
  if (hall.IsIdentified()) GTEST_SKIP() << kFreshProcessOnly;
  ASSERT_NE(hall.Connect("127.0.0.1", peer_.Port()), 0);
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  std::optional<AppEvent> state = ConnectionState();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->param3, 1);
  EXPECT_EQ(state->param4, 1);

  // No keep-alive before identification; identify requests for other connections send nothing here.
  login::GetLoginExchange().SendKeepAlive(1);
  ASSERT_TRUE(server->WritePacket(5, Bytes{9}));
  ASSERT_TRUE(server->WritePacket(5, Bytes{}));
  std::vector<WirePacket> packets = ReadUpToMarker(hall, *server);
  ASSERT_EQ(packets.size(), 1u);

  ASSERT_TRUE(server->WritePacket(5, Bytes{1}));
  std::optional<WirePacket> identification = server->ReadPacket();
  ASSERT_TRUE(identification.has_value());
  EXPECT_EQ(identification->command, 6);
  ASSERT_EQ(identification->body.size(), 70u);
  EXPECT_EQ(platform::ReadI32(identification->body.data()), 77);
  EXPECT_EQ(platform::ReadU16(identification->body.data() + 4), u's');
  EXPECT_EQ(platform::ReadU16(identification->body.data() + 4 + 2 * 9), u'y');
  EXPECT_EQ(platform::ReadU16(identification->body.data() + 4 + 2 * 10), 0);
  EXPECT_TRUE(hall.IsIdentified());

  login::GetLoginExchange().SendKeepAlive(1);
  login::GetLoginExchange().SendKeepAlive(7);
  packets = ReadUpToMarker(hall, *server);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].command, -2);
  EXPECT_EQ(packets[0].body, (Bytes{77, 0, 0, 0}));

  // Every other command reaches the scripts as a packet event owning the body.
  ASSERT_TRUE(server->WritePacket(900, Bytes{1, 2, 3}));
  ASSERT_TRUE(server->WritePacket(901, Bytes{}));
  for (const auto& [command, body] : {std::pair{900, Bytes{1, 2, 3}}, std::pair{901, Bytes{}}}) {
    std::optional<AppEvent> event = NextEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, kPacketEvent);
    CVXPacket* packet = PacketRegistry::Instance().Find(event->param1);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Command(), command);
    EXPECT_EQ(Bytes(packet->Bytes().begin(), packet->Bytes().end()), body);
    EXPECT_EQ(packet->ReadPos(), 0u);
    EXPECT_EQ(packet->WritePos(), 0u);
    EXPECT_TRUE(PacketRegistry::Instance().Delete(event->param1));
  }

  // The peer's close is reported; the identified flag stays.
  server->Close();
  state = ConnectionState();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->param3, 1);
  EXPECT_EQ(state->param4, 3);
  EXPECT_TRUE(hall.IsIdentified());
}

TEST_F(ConnectionsTest, GameConnectionGetsKeepAlivesOnlyOnceIdentified) {
  if (GetGameNet().IsIdentified()) GTEST_SKIP() << kFreshProcessOnly;
  ASSERT_TRUE(login::GetLoginExchange().SetServerAddress(4, 0, peer_.Port(), nullptr) == false);
  const std::u16string host = u"127.0.0.1";
  ASSERT_TRUE(login::GetLoginExchange().SetServerAddress(4, 0, peer_.Port(), &host));
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  std::optional<AppEvent> state = ConnectionState();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->param3, 4);

  login::GetLoginExchange().SendKeepAlive(4);
  EXPECT_EQ(ReadUpToMarker(GetGameNet(), *server).size(), 1u)
      << "connected but not identified: no keep-alive";
  login::GetLoginExchange().SendIdentification(4);
  login::GetLoginExchange().SendKeepAlive(4);
  const std::vector<WirePacket> packets = ReadUpToMarker(GetGameNet(), *server);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].command, 6);
  EXPECT_EQ(packets[1].command, -2);

  // The client's own close reports nothing; the socket is kept.
  GetGameNet().Close();
  EXPECT_TRUE(server->WaitForClose());
  EXPECT_TRUE(GetGameNet().HasSocket());
  EXPECT_TRUE(DrainEvents().empty());
}

TEST_F(ConnectionsTest, ReconnectGoesBackToTheFirstAddress) {
  LoopbackPeer second;
  CJMClientNet hall;
  EXPECT_EQ(hall.Reconnect(), 0) << "never connected: an empty host and port 0";
  ASSERT_TRUE(hall.HasSocket());

  CJMGameNet game;
  ASSERT_NE(game.Connect("127.0.0.1", peer_.Port()), 0);
  auto first = peer_.Accept();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(game.Connect("127.0.0.1", second.Port()), 0);
  auto other = second.Accept();
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(first->WaitForClose());
  ASSERT_NE(game.Reconnect(), 0);
  auto back = peer_.Accept();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(other->WaitForClose());
  // Closed before it is destroyed: its events come on the socket's thread until the close has returned.
  game.Close();
}

// A server that closes as soon as it accepts: the close happens on the I/O thread while Connect is still
// returning, and the scripts must still see "connected" before "closed".
TEST_F(ConnectionsTest, ConnectedIsQueuedBeforeAnImmediateClose) {
  CJMGameNet game;
  for (int round = 0; round < 40; ++round) {
    std::thread closer([&] {
      if (auto server = peer_.Accept()) server->Close();
    });
    const int connected = game.Connect("127.0.0.1", peer_.Port());
    closer.join();
    ASSERT_NE(connected, 0);
    std::vector<std::int32_t> states;
    while (states.size() < 2) {
      const std::optional<AppEvent> state = ConnectionState();
      ASSERT_TRUE(state.has_value()) << "round " << round;
      states.push_back(state->param4);
    }
    ASSERT_EQ(states, (std::vector<std::int32_t>{1, 3})) << "round " << round;
  }
  game.Close();  // the last close event may still be returning on the socket's thread
}

TEST_F(ConnectionsTest, PictureSendsAreDroppedUntilConnected) {
  CJMPicNet picture;
  const Bytes message = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(picture.SendBytes(message), 1);
  EXPECT_FALSE(picture.IsConnected());
  ASSERT_NE(picture.Connect("127.0.0.1", peer_.Port()), 0);
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(picture.IsConnected());
  const std::vector<WirePacket> packets = ReadUpToMarker(picture, *server);
  ASSERT_EQ(packets.size(), 1u) << "the early send never reached the wire";
  picture.Close();
  EXPECT_TRUE(server->WaitForClose());
  EXPECT_TRUE(picture.IsConnected()) << "the connected flag is never cleared";
  EXPECT_EQ(picture.SendBytes(message), 0) << "now the socket's own answer";
}

}  // namespace
