/*
 * Runs VXSocket calls inside a Lua state and checks what arrives at a loopback peer, in the event
 * queue or on disk. `Run` gives back the error text, so comparing it with "" also checks the
 * asserts inside the script. The socket tests work on connections that belong to the process and
 * not to the fixture, which is why some of them first look at the state earlier tests left. The
 * file tests need no connection: they register a packet, hand its number to the script and save
 * parts of it below a temporary folder.
 */
#include "hall/net/socket_lua.h"

#include <gtest/gtest.h>

#include <vector>

#include "hall/login/testing/net_fixture.h"
#include "hall/net/connections.h"
#include "hall/net/packet_registry.h"
#include "hall/net/testing/lua_fixture.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

using commlib::testing::LoopbackPeer;
using commlib::testing::WirePacket;
using Bytes = std::vector<std::uint8_t>;

// The Lua state and the peer are new for each test, while the connections are the application's
// own. The base TearDown closes those before `peer_` is destroyed, so a connection never outlives
// the listener it was made to.
class VXSocketTest : public net_testing::NetTest {
 protected:
  net_testing::LuaState lua_;
  LoopbackPeer peer_;
};

TEST_F(VXSocketTest, FieldListsBuildTheBodyAndGoOutOnTheHallConnection) {
  ASSERT_NE(GetClientNet().Connect("127.0.0.1", peer_.Port()), 0);
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);

  struct Case {
    const char* call;
    std::int32_t command;
    Bytes body;
  };
  // The second argument puts that many zero bytes in front: 2 and a UINT16 of 7 give 0, 0, 7, 0.
  // In the third call the lower-case 'uint16', the bare 5 and 'GAMECODE' add nothing, which leaves
  // the single UINT8. In the fourth, L = 2 cuts 'xyz' to x and y, the WCHAR without an L loses its
  // 'q', and three zero bytes stand before the four 0xFF of the INT32 -1.
  const Case cases[] = {
      {"SendHall(300, 0, {})", 300, {}},
      {"SendHall(300, 2, {{T = 'UINT16', V = 7}})", 300, {0, 0, 7, 0}},
      {"SendHall(301, 0, {{T = 'uint16', V = 7}, 5, {T = 'UINT8', V = 1}, {T = 'GAMECODE', V = 3}})",
       301,
       {1}},
      {"SendHall(302, 0, {{T = 'ACHAR', L = 2, V = 'xyz'}, {T = 'WCHAR', V = 'q'}, {T = 'INT32', V = -1}})",
       302,
       {'x', 'y', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lua_.Run(std::string("assert(VXSocket.") + c.call + " == true)"), "") << c.call;
    // Each packet is read before the next call is made, since all the calls share one connection
    // and a packet left unread would be compared with the following case.
    const std::optional<WirePacket> packet = server->ReadPacket();
    ASSERT_TRUE(packet.has_value()) << c.call;
    EXPECT_EQ(packet->command, c.command) << c.call;
    EXPECT_EQ(packet->body, c.body) << c.call;
  }

  // A script packet is sent as it is, as often as the script likes, and stays unchanged.
  EXPECT_EQ(
      lua_.Run("local p = VXPacket.New(55, 0); VXPacket.Write(p, VXPacket.UINT8, 0, 9)\n"
               "VXSocket.TCPSend(VXSocket.SOCKET_HALL, p); VXSocket.TCPSend(1, p); VXSocket.TCPSend(1, 0)\n"
               "VXSocket.TCPSend(VXSocket.SOCKET_NAT, p)\n"
               "assert(VXPacket.Wpos(p) == 1 and VXPacket.Rpos(p) == 0); VXPacket.Delete(p)"),
      "");
  // Two packets are expected from four sends: SOCKET_HALL is 1, so the first two calls name the
  // same connection, while the others pass packet 0 or SOCKET_NAT.
  for (int i = 0; i < 2; ++i) {
    const std::optional<WirePacket> packet = server->ReadPacket();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->command, 55);
    EXPECT_EQ(packet->body, Bytes{9});
  }
  EXPECT_EQ(lua_.Run("assert(VXSocket.CloseSocket(VXSocket.SOCKET_HALL) == true)"), "");
  // The true result alone would not show that the connection ended, so the close is also awaited
  // at the peer's end.
  EXPECT_TRUE(server->WaitForClose());
}

TEST_F(VXSocketTest, NumbersOtherThanTheThreeConnectionsDoNothing) {
  EXPECT_EQ(
      lua_.Run(
          "assert(VXSocket.SendGame(1, 0, 5) == false)\n"
          "assert(VXSocket.CloseSocket(VXSocket.SOCKET_NAT) == false)\n"
          "assert(VXSocket.IsHaveSocket(VXSocket.SOCKET_NAT) == false)\n"
          "assert(VXSocket.SOCKET_HALL == 1 and VXSocket.SOCKET_GAME == 4 and VXSocket.SOCKET_PIC == 7)\n"
          "VXSocket.RemoveSocket(5)"),
      "");
  // Taken before the script runs, because asking for socket 7 creates the object: the first answer
  // tells the state before the call, the second is true in either case. An earlier test in the
  // same process may have made it already.
  const bool pictureMade = PicNetExists();
  EXPECT_EQ(
      lua_.Run(std::string("assert(VXSocket.IsHaveSocket(7) == ") + (pictureMade ? "true" : "false") + ")"),
      "");
  EXPECT_EQ(lua_.Run("assert(VXSocket.IsHaveSocket(7) == true)"), "") << "the first call made the object";
}

TEST_F(VXSocketTest, AClosedGameConnectionKeepsItsSocket) {
  EXPECT_EQ(lua_.Run("VXSocket.ReConnectGame()"), "");  // an empty host and port 0 on a fresh connection
  ASSERT_NE(GetGameNet().Connect("127.0.0.1", peer_.Port()), 0);
  auto server = peer_.Accept();
  ASSERT_NE(server, nullptr);
  // The answer for socket 4 tells that a socket exists, not that it is connected: it stays true
  // although the peer sees the close.
  EXPECT_EQ(lua_.Run("VXSocket.RemoveSocket(VXSocket.SOCKET_GAME); assert(VXSocket.IsHaveSocket(4) == true)"),
            "");
  EXPECT_TRUE(server->WaitForClose());
}

TEST_F(VXSocketTest, ReconnectingAHallThatNeverConnectedReportsAFailure) {
  // The result depends on which tests ran before in this process. Once one of them has connected
  // the hall, the path tested here is out of reach, so the test skips instead of failing.
  if (GetClientNet().HasSocket()) GTEST_SKIP() << "needs a process whose hall connection never connected";
  EXPECT_EQ(lua_.Run("VXSocket.ReConnectHall()"), "");
  const std::vector<AppEvent> events = DrainEvents();
  // SetUp emptied the queue, so this one event comes from the reconnect. The assertion has to stop
  // the test here, as `events[0]` must not be read from an empty vector.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].param2, MSG_CONNECTION_STATE);
  EXPECT_EQ(events[0].param3, 1);
  EXPECT_EQ(events[0].param4, 2);
}

// PacketRegistry owns the packet and the script's `pic` is just its number. TearDown deletes the
// packet while the Lua state still exists, so no script may run after that.
class SaveToFileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetAppFolder(folder_.path()); }

  // A received-like packet holding `bytes`, registered for the script as `pic`.
  void MakePacket(const std::string& bytes) {
    // The packet gets its full size here, because `std::copy` writes into existing bytes and does
    // not make room.
    auto packet = std::make_unique<CVXPacket>(700, bytes.size());
    std::copy(bytes.begin(), bytes.end(), packet->MutableBytes().begin());
    handle_ = PacketRegistry::Instance().Add(std::move(packet));
    lua_pushinteger(lua_.get(), handle_);
    lua_setglobal(lua_.get(), "pic");
  }
  void TearDown() override { PacketRegistry::Instance().Delete(handle_); }

  platform::testing::TempFolder folder_;
  net_testing::LuaState lua_;
  std::int32_t handle_ = 0;
};

TEST_F(SaveToFileTest, WritesBelowTheDownloadFoldersFromTheReadPosition) {
  MakePacket("HEADER|jpeg-bytes|tail");
  // Reading 7 bytes consumes "HEADER|", and saving 10 takes "jpeg-bytes" and moves the read
  // position on to 17, where the last read finds "|tail".
  EXPECT_EQ(lua_.Run("assert(VXPacket.Read(pic, VXPacket.ACHAR, 7) == 'HEADER|')\n"
                     "assert(VXSocket.SaveToFile(0, 'a.jpg', 10, pic) == true)\n"
                     "assert(VXPacket.Read(pic, VXPacket.ACHAR, 5) == '|tail')"),
            "");
  EXPECT_EQ(platform::testing::TempFolder::Read(folder_.path() / "DownLoad" / "Head" / "a.jpg"),
            "jpeg-bytes");

  struct Case {
    int folder;
    const char* subfolder;
  };
  // Folder 0 was Head above; 1 and 2 have their own subfolders, while 3 and -1 go straight into
  // DownLoad. The position is set back to 0 each time because every save advances it.
  for (const Case& c : {Case{1, "Hall"}, Case{2, "Game"}, Case{3, ""}, Case{-1, ""}}) {
    EXPECT_EQ(lua_.Run("VXPacket.SetRPos(pic, 0); assert(VXSocket.SaveToFile(" + std::to_string(c.folder) +
                       ", 'b.png', 6, pic))"),
              "");
    std::filesystem::path file = folder_.path() / "DownLoad";
    if (*c.subfolder != 0) file /= c.subfolder;
    EXPECT_EQ(platform::testing::TempFolder::Read(file / "b.png"), "HEADER") << c.folder;
  }

  // Saving again replaces the file; a length of 0 empties it.
  EXPECT_EQ(lua_.Run("VXPacket.SetRPos(pic, 7); assert(VXSocket.SaveToFile(0, 'a.jpg', 4, pic))"), "");
  EXPECT_EQ(platform::testing::TempFolder::Read(folder_.path() / "DownLoad" / "Head" / "a.jpg"), "jpeg");
  EXPECT_EQ(lua_.Run("assert(VXSocket.SaveToFile(0, 'a.jpg', 0, pic))"), "");
  EXPECT_EQ(platform::testing::TempFolder::Read(folder_.path() / "DownLoad" / "Head" / "a.jpg"), "");
}

TEST_F(SaveToFileTest, RefusesNamesThatAreNotPlainFileNames) {
  MakePacket("data");
  // The four backslashes become two in the C++ string and one in the Lua string, so the name
  // tested there is sub\x.jpg.
  for (const char* name :
       {"../evil.jpg", "..", ".", "", "sub/x.jpg", "sub\\\\x.jpg", "c:x.jpg", "/tmp/x.jpg"}) {
    // With the position back at 0 and a length of exactly the 4 bytes of "data", the name is the
    // one thing left to refuse.
    EXPECT_EQ(lua_.Run(std::string("VXPacket.SetRPos(pic, 0); assert(VXSocket.SaveToFile(1, '") + name +
                       "', 4, pic) == false)"),
              "")
        << name;
  }
  // Here the name is a good one, and the refusal comes from packet 0 or from the negative length.
  EXPECT_EQ(lua_.Run("assert(VXSocket.SaveToFile(1, 'x.jpg', 4, 0) == false)\n"
                     "assert(VXSocket.SaveToFile(1, 'x.jpg', -1, pic) == false)"),
            "");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "evil.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "DownLoad" / "Hall" / "x.jpg"));
}

}  // namespace
