// What one client may take from vxserver, against real loopback clients: the body an unidentified
// connection may announce, the replies queued for a client that does not read, and the time-outs of idle and
// stalled connections; every closed connection is freed.
#include "tools/vxserver/platform_server.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <thread>

#include "hall/net/platform_commands.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "platform/md5.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "tools/vxserver/testing/running_server.h"
#include "tools/vxserver/wire_message.h"

namespace {

using namespace platform_commands;
using namespace std::chrono_literals;
using commlib::testing::ConnectLoopback;
using commlib::testing::PeerConnection;
using vxserver::Role;

constexpr std::int32_t kRoomListRequest = 1000;
constexpr std::int32_t kRoomList = 1001;
constexpr std::int32_t kChatSend = 1010;
constexpr std::int32_t kChatMessage = 1011;
constexpr std::int32_t kPictureRequest = 2000;

// Polls `done` until it holds; a guard against a hang, never a measurement.
bool WaitFor(const std::function<bool()>& done) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(commlib::testing::kPeerWaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<std::uint8_t> LoginRequest(std::u16string_view name, std::u16string_view digest) {
  vxserver::MessageWriter body;
  body.U8(0);
  body.WideSlot(name, 13);
  body.WideSlot(digest, kKeyTextUnits);
  return body.Packet(kLoginRequest);
}

// A header that announces `bodyBytes` and the first few of them.
std::vector<std::uint8_t> HalfPacket(std::int32_t command, std::int32_t bodyBytes) {
  std::vector<std::uint8_t> bytes = commlib::testing::EncodePacket(command, std::vector<std::uint8_t>(10));
  platform::WriteI32(bytes.data() + 4, bodyBytes);
  return bytes;
}

// A client that will not read: a small receive buffer, and writes that give up rather than block for good.
void NeverRead(PeerConnection& client) {
  const int small = 4096;
  const timeval patience{5, 0};
  EXPECT_EQ(setsockopt(client.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  EXPECT_EQ(setsockopt(client.Fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience), 0);
}

class ServerLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxserver::Account demo;
    demo.name = demo.nickname = "demo";
    demo.digest = CVXMD5("secret").HexDigestA();
    ASSERT_EQ(server_.Accounts().Add(demo), vxserver::AccountDatabase::AddResult::kAdded);
    // Short enough for a test, the order of the defaults kept: a stall is noticed before idleness.
    server_.Limits().unidentifiedBodyBytes = 512;
    server_.Limits().queuedOutputBytes = 64 * 1024;
    server_.Limits().idleTimeout = 1500ms;
    server_.Limits().stallTimeout = 300ms;
  }

  std::unique_ptr<PeerConnection> Connect(Role role) {
    std::unique_ptr<PeerConnection> client = ConnectLoopback(server_.Port(role));
    if (client && role != Role::kLogin) {
      const auto request = client->ReadPacket();
      EXPECT_TRUE(request && request->command == kIdentifyRequest);
    }
    return client;
  }

  // A hall or picture client that logged in as demo and identified itself with the key of that login.
  std::unique_ptr<PeerConnection> IdentifiedClient(Role role = Role::kHall) {
    std::unique_ptr<PeerConnection> login = Connect(Role::kLogin);
    if (!login || !login->Write(LoginRequest(u"demo", platform::AnsiToWide(CVXMD5("secret").HexDigestA()))))
      return nullptr;
    const auto result = login->ReadPacket();
    if (!result || result->command != kLoginResult || result->body.size() != kPlayerRecordSize)
      return nullptr;
    vxserver::MessageWriter identification;
    identification.I32(vxserver::BodyI32(result->body, 17));
    identification.Bytes(std::span(result->body).subspan(140, 2 * kKeyTextUnits));
    std::unique_ptr<PeerConnection> client = Connect(role);
    const int before = server_.Logged(": accepted");  // counted before the server can answer
    if (!client || !client->Write(identification.Packet(kIdentification))) return nullptr;
    if (!WaitFor([&] { return server_.Logged(": accepted") > before; })) return nullptr;
    return client;
  }

  platform::testing::TempFolder data_;
  vxserver::testing::RunningServer server_{data_.path()};
};

TEST_F(ServerLimitsTest, AnUnidentifiedConnectionMayAnnounceOnlyAShortBody) {
  ASSERT_TRUE(server_.Start());
  for (Role role : {Role::kLogin, Role::kRegister, Role::kHall, Role::kPicture}) {
    std::unique_ptr<PeerConnection> client = Connect(role);
    ASSERT_TRUE(client) << vxserver::RoleName(role);
    ASSERT_TRUE(client->Write(HalfPacket(kLoginRequest, 513)));
    EXPECT_TRUE(client->WaitForEnd()) << vxserver::RoleName(role);
  }
  EXPECT_EQ(server_.Logged("refused: a body length outside 0..512 before identification"), 4);

  // Identified, a client may send what the protocol allows.
  std::unique_ptr<PeerConnection> hall = IdentifiedClient();
  ASSERT_TRUE(hall);
  const std::u16string text(30000, u'长');
  vxserver::MessageWriter chat;
  chat.WideSlot(text, text.size() + 1);
  ASSERT_TRUE(hall->Write(chat.Packet(kChatSend)));
  const auto echoed = hall->ReadPacket();
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->command, kChatMessage);
  EXPECT_EQ(vxserver::BodyWide(echoed->body, 32, text.size()), text);
}

TEST_F(ServerLimitsTest, IdleAndHalfSentConnectionsAreClosedButAnIdentifiedOneMayStayQuiet) {
  ASSERT_TRUE(server_.Start());
  std::unique_ptr<PeerConnection> quiet = IdentifiedClient();
  ASSERT_TRUE(quiet);

  struct Case {
    Role role;
    bool identified;
    bool halfPacket;
    const char* reason;
  };
  const Case cases[] = {
      {Role::kLogin, false, false, "closed: idle"},
      {Role::kRegister, false, false, "closed: idle"},
      {Role::kPicture, false, false, "closed: idle"},
      {Role::kLogin, false, true, "closed: a packet was left half sent"},
      {Role::kHall, false, true, "closed: a packet was left half sent"},
      {Role::kHall, true, true, "closed: a packet was left half sent"},
  };
  // All at once, so that the time-outs run side by side.
  std::vector<std::unique_ptr<PeerConnection>> clients;
  for (const Case& c : cases) {
    clients.push_back(c.identified ? IdentifiedClient() : Connect(c.role));
    ASSERT_TRUE(clients.back()) << c.reason;
    if (c.halfPacket) {
      ASSERT_TRUE(clients.back()->Write(HalfPacket(kKeepAlive, 100)));
    }
  }
  for (std::size_t i = 0; i < clients.size(); ++i) EXPECT_TRUE(clients[i]->WaitForEnd()) << cases[i].reason;
  EXPECT_EQ(server_.Logged("closed: idle"), 3);
  EXPECT_EQ(server_.Logged("closed: a packet was left half sent"), 3);

  // The identified client said nothing for longer than the idle time-out and is still served.
  ASSERT_TRUE(quiet->WritePacket(kRoomListRequest));
  const auto rooms = quiet->ReadPacket();
  ASSERT_TRUE(rooms);
  EXPECT_EQ(rooms->command, kRoomList);
  quiet.reset();
  EXPECT_TRUE(WaitFor([&] { return server_.OpenConnections() == 0; }));
}

TEST_F(ServerLimitsTest, AClientWhoseRepliesPileUpIsClosedAndFreed) {
  ASSERT_TRUE(server_.Start());
  // Login requests whose replies are never read, until the queue of replies is full.
  std::unique_ptr<PeerConnection> login = ConnectLoopback(server_.Port(Role::kLogin));
  ASSERT_TRUE(login);
  NeverRead(*login);
  const std::vector<std::uint8_t> request = LoginRequest(u"nobody", u"");
  std::vector<std::uint8_t> batch;
  for (int i = 0; i < 100; ++i) batch.insert(batch.end(), request.begin(), request.end());
  for (int sent = 0; sent < 2000 && login->Write(batch); ++sent) {
  }
  EXPECT_TRUE(WaitFor([&] { return server_.Logged("closed: the client does not take its replies (") == 1; }));
  login.reset();
  EXPECT_TRUE(WaitFor([&] { return server_.OpenConnections() == 0; }));
}

TEST_F(ServerLimitsTest, AClientThatDoesNotTakeALargeReplyIsClosedAfterTheStallTimeAndFreed) {
  data_.Write("pictures/big.bmp", std::string(1024 * 1024, 'p'));
  server_.Limits().queuedOutputBytes = 1u << 30;
  ASSERT_TRUE(server_.Start());
  std::unique_ptr<PeerConnection> picture = IdentifiedClient(Role::kPicture);
  ASSERT_TRUE(picture);
  NeverRead(*picture);
  vxserver::MessageWriter name;
  name.AnsiSlot("big.bmp", 8);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(picture->Write(name.Packet(kPictureRequest)));
  EXPECT_TRUE(WaitFor([&] { return server_.Logged("closed: the client does not take its replies") == 1; }));
  EXPECT_EQ(server_.Logged("bytes queued"), 0);
  picture.reset();
  EXPECT_TRUE(WaitFor([&] { return server_.OpenConnections() == 0; }));
}

TEST_F(ServerLimitsTest, ABroadcastClosesAListenerThatDoesNotReadAndGoesOn) {
  ASSERT_TRUE(server_.Start());
  std::unique_ptr<PeerConnection> talker = IdentifiedClient();
  std::unique_ptr<PeerConnection> deaf = IdentifiedClient();
  ASSERT_TRUE(talker && deaf);
  NeverRead(*deaf);

  const std::u16string text(8000, u'话');
  vxserver::MessageWriter chat;
  chat.WideSlot(text, text.size() + 1);
  const std::vector<std::uint8_t> packet = chat.Packet(kChatSend);
  const char* reason = "closed: the client does not take its replies";
  for (int i = 0; i < 2000 && server_.Logged(reason) == 0; ++i) {
    ASSERT_TRUE(talker->Write(packet));
    const auto echoed = talker->ReadPacket();
    ASSERT_TRUE(echoed) << i;
    ASSERT_EQ(echoed->command, kChatMessage);
  }
  EXPECT_EQ(server_.Logged(reason), 1);
  ASSERT_TRUE(talker->Write(packet));
  const auto after = talker->ReadPacket();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->command, kChatMessage);
  EXPECT_NE(server_.Logged("to 1 clients"), 0);
}

}  // namespace
