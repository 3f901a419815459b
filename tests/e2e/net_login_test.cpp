// The client's network side against the development server, both in this process over loopback: login,
// server list, identification on the hall and picture connections, keep-alive, script packets of the demo
// lobby, a picture download, refused logins and registration.
#include <gtest/gtest.h>

#include <map>

#include "hall/core/app.h"
#include "hall/login/testing/net_fixture.h"
#include "hall/net/connections.h"
#include "hall/net/packet_registry.h"
#include "hall/net/testing/lua_fixture.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "tools/vxserver/testing/running_server.h"

namespace {

using net_testing::PostedMessage;
using net_testing::WaitUntil;

using vxserver::testing::RunningServer;

// Puts a text into one of the app's fixed arrays. The text must be shorter than N, since nothing
// here checks its length and the zero after it ends the text.
template <std::size_t N>
void SetSlot(std::array<char16_t, N>& slot, std::u16string_view text) {
  // Clears the rest of an earlier, longer text: "bob" written over "demo" would otherwise read
  // "bobo".
  slot.fill(0);
  std::copy(text.begin(), text.end(), slot.begin());
}

// The form in which both sides hold a password here: the server's account stores this hex digest,
// and the client's login slot gets the same characters widened.
std::string Digest(const char* password) {
  return CVXMD5(password).HexDigestA();
}

class ClientAgainstServerTest : public net_testing::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    platform::SetAppFolder(client_.path());
    vxserver::Account demo;
    demo.name = "demo";
    demo.nickname = "演示";
    demo.digest = Digest("secret");
    demo.money = 500;
    vxserver::Account banned;
    banned.name = banned.nickname = "bob";
    banned.digest = Digest("pw");
    ASSERT_EQ(server_.Accounts().Add(demo), vxserver::AccountDatabase::AddResult::kAdded);
    ASSERT_EQ(server_.Accounts().Add(banned), vxserver::AccountDatabase::AddResult::kAdded);
    ASSERT_TRUE(server_.Accounts().SetBanned("bob", true));
    ASSERT_TRUE(server_.Start());
  }

  // Logs in as the dialog would and returns the messages the dialog got (waiting for `expected` of them).
  std::vector<PostedMessage> LogIn(std::u16string_view name, const char* password, std::size_t expected) {
    // The wait counts messages in this list, so those of an earlier attempt must go first.
    loginDialog.messages.clear();
    // Connect is given only an address, so the name and digest have to stand in the app's slots
    // before it is called.
    SetSlot(GetApp()->userName, name);
    SetSlot(GetApp()->passwordDigest, platform::AnsiToWide(Digest(password)));
    EXPECT_NE(GetLoginNet().Connect("127.0.0.1", server_.Port(vxserver::Role::kLogin)), 0);
    return WaitForMessages(loginDialog, expected);
  }

  platform::testing::TempFolder data_;
  platform::testing::TempFolder client_;
  // Takes data_'s path, so data_ has to be declared before it.
  RunningServer server_{data_.path()};
  net_testing::LuaState lua_;
};

TEST_F(ClientAgainstServerTest, LogsInIdentifiesKeepsAliveAndExchangesScriptPackets) {
  const std::vector<PostedMessage> messages = LogIn(u"demo", "secret", 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_LOGIN_STATE);
  EXPECT_EQ(messages[1].message, WM_LOGIN_DONE);
  // The login connection has done its work: the player's data and the server list stay in the app,
  // and the checks below read them from there.
  GetLoginNet().Close();
  EXPECT_EQ(GetApp()->player.UserId(), 10000);
  EXPECT_EQ(GetApp()->player.NickName(), u"演示");
  EXPECT_EQ(GetApp()->player.GetI32(CVXPlayer::kMoney), 500);
  EXPECT_EQ(GetApp()->player.CodeId().size(), 32u);

  // The hall window's start: hall and picture connections to the addresses of the server list.
  const ServerEndpoint hall = *GetApp()->Endpoint(1);
  // Entry 1 of the server list is the hall and entry 7 the picture server, as the port checks
  // below confirm.
  const ServerEndpoint picture = *GetApp()->Endpoint(7);
  EXPECT_EQ(hall.port, server_.Port(vxserver::Role::kHall));
  EXPECT_EQ(picture.port, server_.Port(vxserver::Role::kPicture));
  ASSERT_NE(GetClientNet().Connect(hall.host.c_str(), hall.port), 0);
  ASSERT_NE(GetPicNet().Connect(picture.host.c_str(), picture.port), 0);
  // The hall and the picture connection each identify the same user and log the same line, hence
  // two.
  ASSERT_TRUE(WaitUntil([&] { return server_.Logged("identification of user 10000: accepted") == 2; }));
  EXPECT_TRUE(GetClientNet().IsIdentified());
  DrainEvents();  // the hall's connection state

  login::GetLoginExchange().SendKeepAlive(1);
  EXPECT_TRUE(
      WaitUntil([&] { return server_.Logged("hall 127.0.0.1") && server_.Logged("keep-alive") == 1; }));

  // The demo lobby through the script tables: room list, chat, a picture.
  const std::string picture_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p');
  // The file is 8 signature bytes and 3000 filler bytes, 3008 in all, the size the script expects
  // further down.
  data_.Write("pictures/face.png", picture_bytes);
  // Sends three requests: 1000 for the rooms, 1010 with a chat text of 5 characters and 2000 with
  // a file name of 8. The script deletes the packets it made once they are sent.
  ASSERT_EQ(lua_.Run("assert(VXSocket.SendHall(1000, 0, {}))\n"
                     "local chat = VXPacket.New(1010, 0); VXPacket.Write(chat, VXPacket.WCHAR, 5, 'hello')\n"
                     "VXSocket.TCPSend(VXSocket.SOCKET_HALL, chat); VXPacket.Delete(chat)\n"
                     "local ask = VXPacket.New(2000, 0); VXPacket.Write(ask, VXPacket.ACHAR, 8, 'face.png')\n"
                     "VXSocket.TCPSend(VXSocket.SOCKET_PIC, ask); VXPacket.Delete(ask)"),
            "");
  // Each answer's command is its request's plus one: 1001, 1011 and 2001. Keyed by command, the
  // answers may arrive in any order, and the loop ends when all three are here; an event queue
  // that stays empty fails the test instead of hanging it.
  std::map<std::int32_t, std::int32_t> packets;  // command -> handle
  while (packets.size() < 3) {
    const std::optional<AppEvent> event = NextEvent();
    ASSERT_TRUE(event.has_value());
    if (event->kind != kPacketEvent) continue;
    const CVXPacket* packet = PacketRegistry::Instance().Find(event->param1);
    ASSERT_NE(packet, nullptr);
    packets[packet->Command()] = event->param1;
  }
  for (const auto& [command, handle] : packets) {
    // Hands each packet to Lua as a global named after its command, such as p1001, holding the
    // handle.
    lua_pushinteger(lua_.get(), handle);
    lua_setglobal(lua_.get(), ("p" + std::to_string(command)).c_str());
  }
  // Each Read continues where the last one stopped, so the order of the calls is the packet's
  // layout. The chat answer holds the sender's id, nickname, text length and text. In p2001 a
  // zero, the name and the size come before the picture's bytes, so SaveToFile must follow those
  // reads.
  EXPECT_EQ(lua_.Run("local P = VXPacket\n"
                     "assert(P.Read(p1001, P.UINT16, 0) == 3)\n"
                     "assert(P.Read(p1001, P.UINT16, 0) == 1 and P.Read(p1001, P.WCHAR, 16) ~= '')\n"
                     "assert(P.Read(p1011, P.INT32, 0) == 10000)\n"
                     "assert(P.Read(p1011, P.WCHAR, 13) == '\\209\\221\\202\\190')\n"
                     "local n = P.Read(p1011, P.UINT16, 0); assert(n == 5)\n"
                     "assert(P.Read(p1011, P.WCHAR, n + 1) == 'hello')\n"
                     "assert(P.Read(p2001, P.UINT16, 0) == 0)\n"
                     "local name = P.Read(p2001, P.ACHAR, 64)\n"
                     "local size = P.Read(p2001, P.INT32, 0); assert(size == 3008)\n"
                     "assert(VXSocket.SaveToFile(0, name, size, p2001))"),
            "");
  EXPECT_EQ(platform::testing::TempFolder::Read(client_.path() / "DownLoad" / "Head" / "face.png"),
            picture_bytes);
  // The script only read the received packets, so they are still in the registry and are deleted
  // here.
  for (const auto& [command, handle] : packets) PacketRegistry::Instance().Delete(handle);

  CloseAllConnections();
  // Three connections were closed from this side: the login one earlier, then the hall and picture
  // ones.
  EXPECT_TRUE(WaitUntil([&] { return server_.Logged("closed by the client") >= 3; }));
}

TEST_F(ClientAgainstServerTest, AHallServerClosesOnAWrongKeyText) {
  ASSERT_EQ(LogIn(u"demo", "secret", 2).size(), 2u);
  GetLoginNet().Close();
  // Replaces the key on the client only, after a good login, so the server still expects the one
  // it issued. The 33 leaves room for the 32 characters of a key and the ending zero.
  GetApp()->player.SetText(CVXPlayer::kCodeId, 33, u"not-the-key");
  const ServerEndpoint hall = *GetApp()->Endpoint(1);
  ASSERT_NE(GetClientNet().Connect(hall.host.c_str(), hall.port), 0);
  std::vector<std::int32_t> states;
  while (states.size() < 2) {
    const std::optional<AppEvent> event = NextEvent();
    ASSERT_TRUE(event.has_value());
    // Keeps only the state changes of connection 1, the hall; other events are passed over.
    if (event->param2 == MSG_CONNECTION_STATE && event->param3 == 1) states.push_back(event->param4);
  }
  EXPECT_EQ(states, (std::vector<std::int32_t>{1, 3})) << "connected, then closed by the server";
  EXPECT_EQ(server_.Logged("key refused"), 1);
}

TEST_F(ClientAgainstServerTest, RefusedLoginsShowTheServersReason) {
  struct Case {
    std::u16string_view name;
    const char* password;
    std::int32_t code;
    const char16_t* text;
  };
  // "bob" gives the right password, so code 3 can come only from the ban, while "nobody" has no
  // account at all.
  const Case cases[] = {{u"demo", "wrong", 2, kWrongPasswordText},
                        {u"bob", "pw", 3, kBannedAccountText},
                        {u"nobody", "pw", 4, kUnknownAccountText}};
  for (const Case& c : cases) {
    const std::vector<PostedMessage> messages = LogIn(c.name, c.password, 2);
    ASSERT_EQ(messages.size(), 2u) << c.code;
    EXPECT_EQ(messages[0].message, WM_LOGIN_STATE);
    EXPECT_EQ(messages[0].lParam, c.code);
    // A refusal, like a success, brings two messages: the first carries the code, the second a
    // pointer to the text. The view makes this compare the characters, not the addresses.
    EXPECT_EQ(reinterpret_cast<const char16_t*>(messages[1].lParam), std::u16string_view(c.text));
  }
}

TEST_F(ClientAgainstServerTest, RegistersNewAccountsAndRefusesTakenOnes) {
  // Must be written before ConnectRegister, which is given no address and finds the server through
  // this file.
  client_.Write("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" +
                                  std::to_string(server_.Port(vxserver::Role::kRegister)) + "\r\n");
  login::GetLoginExchange().ConnectRegister(nullptr);
  ASSERT_EQ(WaitForMessages(loginDialog, 1).size(), 1u);
  EXPECT_EQ(loginDialog.messages[0].message, WM_OPEN_REGISTER);

  struct Case {
    std::u16string_view city, name, nickname, recommender;
    std::int32_t code;
  };
  const std::u16string digest = platform::AnsiToWide(Digest("newpass"));
  // The rows build on the first, which creates "newbie" with its nickname. Row two shows that
  // names are compared without regard to case, row three that a nickname is taken too, and row
  // four names a recommender without an account. In the last row the name is free and the
  // recommender exists, leaving the city to refuse.
  const Case cases[] = {{u"1100", u"newbie", u"新人", u"", 1},
                        {u"1100", u"NEWBIE", u"other", u"", 3},
                        {u"1100", u"second", u"新人", u"", 4},
                        {u"1100", u"third", u"third", u"ghost", 5},
                        {u"北京", u"fourth", u"fourth", u"demo", 2}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    login::GetLoginExchange().SendRegisterRequest(c.city, c.name, c.nickname, 1, digest, c.recommender,
                                                  u"110101");
    // The list is not cleared between requests, so the answer to request i is entry i and the wait
    // is for i + 1 messages.
    const std::vector<PostedMessage> messages = WaitForMessages(registerDialog, i + 1);
    ASSERT_EQ(messages.size(), i + 1);
    EXPECT_EQ(messages[i].message, WM_REGISTER_RESULT);
    EXPECT_EQ(messages[i].wParam, c.code) << platform::WideToUtf8(c.name);
  }
  GetRegNet().Close();
  // The new account logs in.
  EXPECT_EQ(LogIn(u"newbie", "newpass", 2).size(), 2u);
  EXPECT_EQ(loginDialog.messages[1].message, WM_LOGIN_DONE);
}

}  // namespace
