/*
 * Lets scripts send on, close, reopen and query connections, and save packet bytes to a file.
 * TCPSend sends a packet the script already holds by handle, while SendHall and SendGame build a
 * temporary one from a field list and send it within the call. Arguments are counted from the top
 * of the stack, so 1 is the script's last argument; they have to be read before a result is
 * pushed.
 */
#include "hall/net/socket_lua.h"

#include <algorithm>
#include <cstring>

#include "hall/net/connections.h"
#include "hall/net/packet_lua.h"
#include "hall/net/packet_registry.h"
#include "hall/net/picture_download.h"
#include "libs/luabind/lua_helpers.h"

namespace {

// The field type named by an element's T, exactly as spelled; -1 for any other name.
std::int32_t FieldTypeNamed(std::string_view name) {
  const auto found = std::find_if(kPacketFieldNames.begin(), kPacketFieldNames.end(),
                                  [&](const char* candidate) { return name == candidate; });
  // The position in the name array is itself the type number, so the order of the names must match
  // the numbers WritePacketField takes.
  return found == kPacketFieldNames.end() ? -1 : static_cast<std::int32_t>(found - kPacketFieldNames.begin());
}

// Appends every element {T = type name, L = length, V = value} of the field list at `list`, in order.
void AppendFieldList(lua_State* L, CVXPacket& packet, int list) {
  const int count = static_cast<int>(lua_objlen(L, list));
  for (int i = 1; i <= count; ++i) {
    // Each element pushes up to four values: itself, T, L and V. They are dropped at the end of
    // every round, also on continue, so a long list does not fill the stack.
    luabind::StackRestore restore(L);
    lua_rawgeti(L, list, i); /* push list[i] */
    const int element = lua_gettop(L);
    if (!lua_istable(L, element)) continue;
    lua_getfield(L, element, "T");
    const std::int32_t type = FieldTypeNamed(luabind::AnsiFromTop(L, 1).value_or(std::string_view()));
    lua_getfield(L, element, "L");
    const std::int32_t length = luabind::IntegerFromTop(L, 1);
    lua_getfield(L, element, "V");
    // V is on top here. Its absolute index is passed, which still names V if the writer pushes
    // more values.
    if (type >= 0) WritePacketField(L, packet, type, length, lua_gettop(L));
  }
}

// SendHall and SendGame: command, skip and field list.
int SendFieldList(lua_State* L, net::Connection& connection) {
  const int list = luabind::TableFromTop(L, 1);
  if (list == 0) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // A negative skip becomes 0 and one above kMaxSize becomes kMaxSize, so the cast to an unsigned
  // position below cannot turn -1 into a huge number.
  const auto skip = static_cast<std::size_t>(
      std::clamp<std::int64_t>(luabind::IntegerFromTop(L, 2), 0, CByteBuffer::kMaxSize));
  CVXPacket packet(luabind::IntegerFromTop(L, 3), skip);
  // The first field lands behind the skipped bytes, which the write fills with zeros: skip 4 and
  // one UINT8 make a body of 5 bytes. With an empty list nothing is written and the body stays
  // empty.
  packet.SetWritePos(static_cast<std::uint32_t>(skip));
  AppendFieldList(L, packet, list);
  lua_pushboolean(L, SendPacket(connection, packet) != 0);
  return 1;
}

// Scripts pass the connection number first and the packet handle second. The packet stays
// registered after sending, so the script can send it again and has to delete it itself. An
// unknown number or handle sends nothing, and the script gets no result either way.
int TCPSend(lua_State* L) {
  net::ScriptConnection* connection = FindScriptConnection(luabind::IntegerFromTop(L, 2));
  const CVXPacket* packet = PacketRegistry::Instance().Find(luabind::IntegerFromTop(L, 1));
  if (connection != nullptr && packet != nullptr) SendPacket(*connection, *packet);
  return 0;
}

int SendHall(lua_State* L) {
  return SendFieldList(L, GetClientNet());
}

int SendGame(lua_State* L) {
  return SendFieldList(L, GetGameNet());
}

// The result tells whether the number named a connection, not whether that connection was open.
int CloseSocket(lua_State* L) {
  net::ScriptConnection* connection = FindScriptConnection(luabind::IntegerFromTop(L, 1));
  if (connection != nullptr) connection->Close();
  lua_pushboolean(L, connection != nullptr);
  return 1;
}

// Closes like CloseSocket, but returns nothing to the script.
int RemoveSocket(lua_State* L) {
  if (net::ScriptConnection* connection = FindScriptConnection(luabind::IntegerFromTop(L, 1)))
    connection->Close();
  return 0;
}

int IsHaveSocket(lua_State* L) {
  bool has = false;
  switch (luabind::IntegerFromTop(L, 1)) {
    case kHallConnection:
      has = GetClientNet().HasSocket();
      break;
    case kGameConnection:
      has = GetGameNet().HasSocket();
      break;
    case kPictureConnection:
      // The order matters: asked after GetPicNet, the answer would be true even on the first call.
      has = PicNetExists();  // whether the object was made before; this call makes it
      GetPicNet();
      break;
    default:
      break;
  }
  lua_pushboolean(L, has);
  return 1;
}

int ReConnectHall(lua_State*) {
  GetClientNet().Reconnect();
  return 0;
}

int ReConnectGame(lua_State*) {
  GetGameNet().Reconnect();
  return 0;
}

// The script's arguments are folder number, file name, length and packet handle. Saving advances
// the packet's read position, so a second call continues behind the bytes of the first. The null
// test stands first in the condition, so a stale handle gives false without the packet being
// touched.
int SaveToFile(lua_State* L) {
  CVXPacket* packet = PacketRegistry::Instance().Find(luabind::IntegerFromTop(L, 1));
  const std::string_view name = luabind::AnsiFromTop(L, 3).value_or(std::string_view());
  const bool saved = packet != nullptr && SaveDownload(luabind::IntegerFromTop(L, 4), name,
                                                       luabind::IntegerFromTop(L, 2), *packet);
  lua_pushboolean(L, saved);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"TCPSend", TCPSend},
    {"SendHall", SendHall},
    {"SendGame", SendGame},
    {"CloseSocket", CloseSocket},
    {"RemoveSocket", RemoveSocket},
    {"IsHaveSocket", IsHaveSocket},
    {"ReConnectHall", ReConnectHall},
    {"ReConnectGame", ReConnectGame},
    {"SaveToFile", SaveToFile},
    {nullptr, nullptr},
};

}  // namespace

void RegisterVXSocket(lua_State* L) {
  luabind::RegisterTable(L, "VXSocket", kFunctions,
                         {{"SOCKET_HALL", kHallConnection},
                          {"SOCKET_GAME", kGameConnection},
                          {"SOCKET_NAT", 5},
                          {"SOCKET_PIC", kPictureConnection}});
}
