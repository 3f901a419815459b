/*
 * Runs the login exchange against a loopback server, so requests are checked as bytes on the wire
 * and answers arrive through the real connections. The helpers build login results and address
 * records at fixed offsets, and the fixture puts known login fields into the shared application
 * object before each test. Replies are handled off the test's thread, so tests wait for the dialog
 * messages or the socket's close before they look at application state. The server list test and
 * the short result in it call the exchange directly and need no waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "hall/core/app.h"
#include "hall/login/login_messages.h"
#include "hall/login/testing/dialog_probe.h"
#include "hall/login/testing/net_fixture.h"
#include "hall/net/connections.h"
#include "hall/net/packet_registry.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

using commlib::testing::LoopbackPeer;
using commlib::testing::PeerConnection;
using commlib::testing::WirePacket;
using login_testing::SlotText;
using net_testing::NetTest;
using net_testing::PostedMessage;
using Bytes = std::vector<std::uint8_t>;

// Four different bytes, so a wrong byte order or a shifted offset changes the value.
constexpr std::int32_t kUserId = 0x01020304;

// Writes no terminator and relies on the zeros already in the buffer, which must have room for the
// text.
void PutWide(Bytes& bytes, std::size_t offset, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) platform::WriteU16(bytes.data() + offset + 2 * i, text[i]);
}

// The code lies at 16, the user id at 17 to 20 and the key text at 140 to 205. A field is written
// only when the size holds it completely: 10 bytes carry no code, 30 bytes carry code and id but
// no key.
Bytes LoginResult(std::uint8_t code, std::size_t size = CVXPlayer::kSize) {
  Bytes body(size, 0);
  if (size > 16) body[16] = code;
  if (size >= 21) platform::WriteI32(body.data() + 17, kUserId);
  if (size >= 206) PutWide(body, 140, u"KEY-0123456789");
  return body;
}

// Kind at 0, port at 2, host from 4 to the end: 36 bytes, or 18 units, which a host may fill
// without a terminator.
Bytes AddressRecord(std::uint16_t kind, std::uint16_t port, std::u16string_view host) {
  Bytes record(40, 0);
  platform::WriteU16(record.data(), kind);
  platform::WriteU16(record.data() + 2, port);
  PutWide(record, 4, host);
  return record;
}

template <std::size_t N>
void SetSlot(std::array<char16_t, N>& slot, std::u16string_view text) {
  // The application object outlives each test, so the slot is cleared first; otherwise a shorter
  // text would keep the tail of a longer one.
  slot.fill(0);
  std::copy(text.begin(), text.end(), slot.begin());
}

class LoginExchangeTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    GetApp()->loginKind = 0;  // as the login dialog sets it for every login
    SetSlot(GetApp()->userName, u"abcd");
    SetSlot(GetApp()->passwordDigest, u"e2581180b5e9b1b1de8b31c54642eb59");
  }

  // Connects the login connection to the test's peer and reads the login request it sends.
  std::unique_ptr<PeerConnection> ConnectLogin(WirePacket* request) {
    // The test sends nothing itself: the request read below comes from the exchange when it is
    // told that the connection is made. Null means that a step failed, and the caller asserts on
    // it.
    if (GetLoginNet().Connect("127.0.0.1", peer_.Port()) == 0) return nullptr;
    auto connection = peer_.Accept();
    if (connection == nullptr) return nullptr;
    std::optional<WirePacket> packet = connection->ReadPacket();
    if (!packet) return nullptr;
    *request = *packet;
    return connection;
  }

  LoopbackPeer peer_;
};

TEST_F(LoginExchangeTest, LoginRequestResultAndServerListCompleteTheLogin) {
  WirePacket request;
  auto server = ConnectLogin(&request);
  ASSERT_NE(server, nullptr);
  // The request for a four-letter name: 101 bytes, kind 0, name and digest in their slots.
  EXPECT_EQ(request.command, 2);
  // One byte of kind, 13 units of name and 33 units of digest: 1 + 26 + 66 = 93.
  ASSERT_EQ(request.body.size(), 93u);
  EXPECT_EQ(request.body[0], 0);
  EXPECT_EQ(SlotText(request.body, 1, 13), u"abcd");
  // Four letters fill bytes 1 to 8 and the digest starts at 27, so bytes 9 to 26 must be zero.
  for (std::size_t i = 1 + 8; i < 27; ++i) EXPECT_EQ(request.body[i], 0) << "name slot is zero-filled";
  EXPECT_EQ(SlotText(request.body, 27, 33), u"e2581180b5e9b1b1de8b31c54642eb59");
  // The 32 digest characters take 64 bytes, which leaves the slot's last unit at 27 + 64.
  EXPECT_EQ(platform::ReadU16(request.body.data() + 27 + 64), 0)
      << "the digest slot ends in a zero character";

  ASSERT_TRUE(server->WritePacket(99, Bytes(3, 1)));  // not a login command: dropped
  ASSERT_TRUE(server->WritePacket(3, LoginResult(1)));
  Bytes list;
  for (const Bytes& record :
       {AddressRecord(1, 7001, u"127.0.0.1"), AddressRecord(7, 7002, u"pictures.local")}) {
    list.insert(list.end(), record.begin(), record.end());
  }
  list.resize(85, 0xEE);  // two records and five bytes that are ignored
  ASSERT_TRUE(server->WritePacket(4, list));

  // Both messages come from the server list; the accepted result before it posts nothing. They are
  // posted after the player record and the endpoints are stored, so once they are here the values
  // below can be read.
  const std::vector<PostedMessage> messages = WaitForMessages(loginDialog, 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_LOGIN_STATE);
  EXPECT_EQ(messages[0].wParam, 0);
  EXPECT_EQ(messages[0].lParam, 0);
  EXPECT_EQ(messages[1].message, WM_LOGIN_DONE);
  EXPECT_EQ(GetApp()->player.UserId(), kUserId);
  EXPECT_EQ(GetApp()->player.CodeId(), u"KEY-0123456789");
  EXPECT_EQ(GetApp()->Endpoint(1)->host, "127.0.0.1");
  EXPECT_EQ(GetApp()->Endpoint(1)->port, 7001);
  EXPECT_EQ(GetApp()->Endpoint(7)->host, "pictures.local");
  EXPECT_EQ(GetApp()->Endpoint(7)->port, 7002);
  EXPECT_TRUE(DrainEvents().empty()) << "the login connection queues nothing for the scripts";
  GetLoginNet().Close();
  EXPECT_TRUE(server->WaitForClose());
}

TEST_F(LoginExchangeTest, ARefusedLoginIdlesTheDialogShowsItsTextAndCloses) {
  struct Case {
    std::uint8_t code;
    std::size_t resultSize;
    const char16_t* text;  // null: no message box
  };
  // Code 5 stands for a refusal without a text of its own. The last case asks for code 1 but is
  // cut before offset 16, so it must end as a refusal, not as a login.
  const Case cases[] = {{2, CVXPlayer::kSize, kWrongPasswordText},
                        {3, CVXPlayer::kSize, kBannedAccountText},
                        {4, CVXPlayer::kSize, kUnknownAccountText},
                        {5, CVXPlayer::kSize, nullptr},
                        {1, 10, nullptr}};  // too short to hold its code: read as 0
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code} << ", " << c.resultSize << " bytes");
    // The messages of the previous case would otherwise be counted again.
    loginDialog.messages.clear();
    // Set so that the reset to 0 by the refusal can be seen.
    GetApp()->loggedIn = 1;
    WirePacket request;
    auto server = ConnectLogin(&request);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->WritePacket(3, LoginResult(c.code, c.resultSize)));
    // The client closes after posting its messages, so by now they have all been posted. The exact
    // count below also shows that this close adds no connection failure message.
    EXPECT_TRUE(server->WaitForClose()) << "the client closes the login connection";

    const std::vector<PostedMessage> messages = WaitForMessages(loginDialog, c.text != nullptr ? 2 : 1);
    ASSERT_EQ(messages.size(), c.text != nullptr ? 2u : 1u);
    EXPECT_EQ(messages[0].message, WM_LOGIN_STATE);
    EXPECT_EQ(messages[0].wParam, 0);
    EXPECT_EQ(messages[0].lParam, c.resultSize > 16 ? c.code : 0);
    if (c.text != nullptr) {
      EXPECT_EQ(messages[1].message, WM_POPUP_MESSAGE);
      // The two parameters carry pointers to the title and the text, so the characters are
      // compared, not the addresses.
      EXPECT_EQ(reinterpret_cast<const char16_t*>(messages[1].wParam), std::u16string_view(kPromptTitle));
      EXPECT_EQ(reinterpret_cast<const char16_t*>(messages[1].lParam), std::u16string_view(c.text));
    }
    EXPECT_EQ(GetApp()->loggedIn, 0);
  }
}

TEST_F(LoginExchangeTest, ServerListStoresOnlyKnownKindsAndReadsWholeRecords) {
  *GetApp()->Endpoint(1) = {"old-hall", 1};
  *GetApp()->Endpoint(3) = {"old-third", 3};
  *GetApp()->Endpoint(7) = {"old-picture", 7};
  // Kinds 2 and 0xFFFF have no endpoint; placed between the known ones, they show that skipping a
  // record does not stop the reading.
  Bytes list;
  for (const Bytes& record :
       {AddressRecord(2, 9, u"ignored"), AddressRecord(3, 4003, u"third.example"),
        AddressRecord(0xFFFF, 9, u"ignored"), AddressRecord(1, 4001, u"exactly-eighteen!!")}) {
    list.insert(list.end(), record.begin(), record.end());
  }
  // One byte short of a record, the longest remainder that must still be ignored.
  list.resize(list.size() + 39, 0x41);  // an incomplete fifth record
  login::GetLoginExchange().OnServerList(list);
  // All 18 units are used, so the host ends with its slot and nothing of the next record may be
  // appended.
  EXPECT_EQ(GetApp()->Endpoint(1)->host, "exactly-eighteen!!");
  EXPECT_EQ(GetApp()->Endpoint(1)->port, 4001);
  EXPECT_EQ(GetApp()->Endpoint(3)->host, "third.example");
  EXPECT_EQ(GetApp()->Endpoint(7)->host, "old-picture") << "no kind 7 record: unchanged";

  // A short login result with code 1 fills what it has and zeros beyond.
  login::GetLoginExchange().OnLoginResult(LoginResult(1, 30));
  // The 30 bytes reach past the id, which ends at 20, but not to the key at 140, so the id is set
  // and the key is empty.
  EXPECT_EQ(GetApp()->player.UserId(), kUserId);
  EXPECT_EQ(GetApp()->player.CodeId(), u"");
}

TEST_F(LoginExchangeTest, ConnectFailuresReachTheRightPlace) {
  // Taking a free port and then closing its listener gives a port on which connects are refused.
  LoopbackPeer closed;
  const std::uint16_t refused = closed.Port();
  closed.StopListening();

  EXPECT_EQ(GetLoginNet().Connect("127.0.0.1", refused), 0);
  // Only the popup arrives: no login was pending, so no WM_LOGIN_STATE goes with it.
  const std::vector<PostedMessage> messages = WaitForMessages(loginDialog, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_POPUP_MESSAGE);
  EXPECT_EQ(reinterpret_cast<const char16_t*>(messages[0].lParam),
            std::u16string_view(kLoginConnectFailedText));

  CJMGameNet game;
  EXPECT_EQ(game.Connect("127.0.0.1", refused), 0);
  std::vector<AppEvent> events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].param2, MSG_CONNECTION_STATE);
  // Type 4 is the game connection, and state 2 is a failed connect.
  EXPECT_EQ(events[0].param3, 4);
  EXPECT_EQ(events[0].param4, 2);

  CJMPicNet picture;
  EXPECT_EQ(picture.Connect("127.0.0.1", refused), 0);
  EXPECT_TRUE(DrainEvents().empty()) << "picture connection reports reach no one";
}

TEST_F(LoginExchangeTest, RegistrationConnectsFromTheSettingsAndRelaysTheResult) {
  platform::testing::TempFolder folder;
  platform::SetAppFolder(folder.path());
  folder.Write("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(peer_.Port()) + "\r\n");
  // Starts at 1 so that the reset on the connect's return can be seen.
  GetApp()->regPageOpened = 1;

  // The connect runs in the background: its return is waited for.
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  // The callback holds its own share of the flag, so a return that comes after a failed wait still
  // writes to live memory.
  login::GetLoginExchange().ConnectRegister([returned](bool) { *returned = true; });
  ASSERT_TRUE(net_testing::WaitUntil([&] { return returned->load(); }));
  EXPECT_EQ(GetApp()->regPageOpened, 0);
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  std::vector<PostedMessage> messages = WaitForMessages(loginDialog, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_OPEN_REGISTER);

  login::GetLoginExchange().SendRegisterRequest(u"110000", u"newuser", u"nickname-longer-than-13", 1,
                                                u"0123456789abcdef0123456789abcdef", u"", u"1101");
  std::optional<WirePacket> request = server->ReadPacket();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->command, 512);
  // The slots follow one another: 10 bytes of city, 14 of county, 26 each of name and nickname, 1
  // of sex, 66 of digest and 26 of recommender make 169.
  ASSERT_EQ(request->body.size(), 169u);
  const Bytes& body = request->body;
  EXPECT_EQ(SlotText(body, 0, 5), u"11000") << "cut to the slot, without a terminator";
  EXPECT_EQ(SlotText(body, 10, 7), u"1101");
  EXPECT_EQ(SlotText(body, 24, 13), u"newuser");
  // Cut to 13 units, which fills the slot; the byte right after it is the sex.
  EXPECT_EQ(SlotText(body, 50, 13), u"nickname-long");
  EXPECT_EQ(body[76], 1);
  EXPECT_EQ(SlotText(body, 77, 33), u"0123456789abcdef0123456789abcdef");
  EXPECT_EQ(SlotText(body, 143, 13), u"");

  ASSERT_TRUE(server->WritePacket(513, Bytes{3}));
  ASSERT_TRUE(server->WritePacket(5, Bytes{1}));  // hall has no socket here: no identification
  server->Close();
  // The result is sent before the close, so its message comes first and the failure text second.
  messages = WaitForMessages(registerDialog, 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_REGISTER_RESULT);
  EXPECT_EQ(messages[0].wParam, 3);
  EXPECT_EQ(messages[1].message, WM_POPUP_MESSAGE);
  EXPECT_EQ(reinterpret_cast<const char16_t*>(messages[1].lParam),
            std::u16string_view(kRegisterConnectFailedText));

  // Without a registration dialog, a lost registration connection sends the user to the web page instead.
  login::GetLoginExchange().ConnectRegister(nullptr);
  server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  // Cleared before the server closes, because the exchange chooses between popup and web page when
  // the close is reported.
  GetApp()->registerDialog = 0;
  server->Close();
  EXPECT_TRUE(net_testing::WaitUntil([] { return GetApp()->regPageOpened.load() == 1; }));
}

// Giving a connection up holds until its next connect, whichever way that connect is made: the login
// connection connected again sends its request, the registration connection opens the form.
TEST_F(LoginExchangeTest, AGiveUpHoldsUntilTheNextConnect) {
  login::GetLoginExchange().CancelLogin();
  WirePacket request;
  auto server = ConnectLogin(&request);
  ASSERT_NE(server, nullptr) << "the login request is sent";
  EXPECT_EQ(request.command, 2);
  GetLoginNet().Close();

  login::GetLoginExchange().CancelRegister();
  ASSERT_NE(GetRegNet().Connect("127.0.0.1", peer_.Port()), 0);
  const std::vector<PostedMessage> messages = WaitForMessages(loginDialog, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_OPEN_REGISTER);
  GetRegNet().Close();
}

}  // namespace
