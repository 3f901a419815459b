/*
 * Gives Lua scripts a `VXPacket` table whose functions work on packets named by integer handles in
 * the packet registry. Read and Write choose the encoding by field type number and move the
 * packet's own positions, so a script must read fields in the order they were written. Arguments
 * are counted from the top of the stack, so a call has to pass its full argument list for each one
 * to be found. A handle without a live packet makes the writers do nothing and the position and
 * size queries give 0.
 */
#include "hall/net/packet_lua.h"

#include <memory>

#include "hall/net/packet_registry.h"
#include "libs/luabind/lua_helpers.h"
#include "platform/text.h"

namespace {

// Counts of 16-bit words: a game code takes 8 bytes on the wire and a time 16.
constexpr int kGameCodeWords = 4;
constexpr int kTimeWords = 8;

// The packet named by the handle argument `fromTop`, or null for 0 and for a handle of no live packet.
CVXPacket* PacketArg(lua_State* L, int fromTop) {
  return PacketRegistry::Instance().Find(luabind::IntegerFromTop(L, fromTop));
}

// Element `n` of the table at `table`, as an integer cut to 32 bits (0 when missing).
std::int32_t IntegerElement(lua_State* L, int table, int n) {
  lua_rawgeti(L, table, n); /* push table[n] */
  const std::int32_t value = luabind::IntegerFromTop(L, 1);
  // Pops the element again, so the caller's loop leaves the stack level.
  lua_pop(L, 1);
  return value;
}

// Leaves one new table on the stack. Reversed, the words 1, 2, 3, 4 become the table {4, 3, 2, 1}.
void PushWordTable(lua_State* L, const std::uint16_t* words, int count, bool reversed) {
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; ++i) {
    lua_pushinteger(L, words[reversed ? count - 1 - i : i]);
    lua_rawseti(L, -2, i + 1); /* t[i + 1] = word */
  }
}

// Mirrors PushWordTable: reversed, {1, 2, 3, 4} is sent as 4, 3, 2, 1, which reads back as the
// same table. A missing element is sent as 0, and larger values keep their low 16 bits, so 65537
// is sent as 1.
void WriteWordTable(lua_State* L, CVXPacket& packet, int table, int count, bool reversed) {
  for (int i = 0; i < count; ++i) {
    packet.AppendUInt16(static_cast<std::uint16_t>(IntegerElement(L, table, reversed ? count - i : i + 1)));
  }
}

// Pushes one field read at readPos; false for a type outside 0..11.
bool PushField(lua_State* L, CVXPacket& packet, std::int32_t type, std::int32_t length) {
  // The enum has a fixed underlying type, so casting an unknown number is well defined and simply
  // matches no case. Only the two text types use `length`.
  switch (static_cast<PacketField>(type)) {
    case PacketField::kUInt8:
      lua_pushinteger(L, packet.ReadUInt8());
      return true;
    case PacketField::kUInt16:
      lua_pushinteger(L, packet.ReadUInt16());
      return true;
    case PacketField::kUInt32:  // read as signed, exactly like INT32
    case PacketField::kInt32:
      // The bytes FF FF FF FF therefore reach the script as -1.
      lua_pushinteger(L, static_cast<std::int32_t>(packet.ReadUInt32()));
      return true;
    case PacketField::kInt8:
      lua_pushinteger(L, static_cast<std::int8_t>(packet.ReadUInt8()));
      return true;
    case PacketField::kInt16:
      lua_pushinteger(L, static_cast<std::int16_t>(packet.ReadUInt16()));
      return true;
    case PacketField::kNumber:
      // NUMBER is a 4-byte float on the wire and loses precision that the 8-byte DOUBLE keeps.
      lua_pushnumber(L, packet.ReadFloat());
      return true;
    case PacketField::kAChar:
      // Takes exactly `length` bytes. WritePacketField adds a zero after the slot, so a field
      // written with length 4 occupies 5 bytes and needs a read of 5 to get past it.
      luabind::PushAnsi(L, packet.ReadText(length));
      return true;
    case PacketField::kWChar:
      luabind::PushAnsi(L, ToNarrow(packet.ReadWideText(length)));
      return true;
    case PacketField::kGameCode: {
      std::uint16_t words[kGameCodeWords];
      for (std::uint16_t& word : words) word = packet.ReadUInt16();
      PushWordTable(L, words, kGameCodeWords, true);  // element 1 is the most significant word, sent last
      return true;
    }
    case PacketField::kDouble:
      lua_pushnumber(L, packet.ReadDouble());
      return true;
    case PacketField::kTime: {
      std::uint16_t words[kTimeWords];
      for (std::uint16_t& word : words) word = packet.ReadUInt16();
      PushWordTable(L, words, kTimeWords, false);
      return true;
    }
  }
  return false;
}

int New(lua_State* L) {
  const std::int32_t command = luabind::IntegerFromTop(L, 2);  // the size argument has no effect
  // The registry takes ownership and the script holds only the number. The packet starts empty and
  // grows with its writes.
  lua_pushinteger(L, PacketRegistry::Instance().Add(std::make_unique<CVXPacket>(command, 0)));
  return 1;
}

int Delete(lua_State* L) {
  PacketRegistry::Instance().Delete(luabind::IntegerFromTop(L, 1));
  return 0;
}

// Arguments are handle, type and length. The length must be passed even for fixed-size fields,
// because the handle is looked up third from the top.
int Read(lua_State* L) {
  CVXPacket* packet = PacketArg(L, 3);
  // Returns no values, which a script sees as nil in an assignment.
  if (packet == nullptr) return 0;
  if (!PushField(L, *packet, luabind::IntegerFromTop(L, 2), luabind::IntegerFromTop(L, 1))) {
    lua_pushvalue(L, -1); /* an unknown type gives back the last argument */
  }
  return 1;
}

// Arguments are handle, type, length and value; the value goes on as a stack index because its Lua
// type depends on the field.
int Write(lua_State* L) {
  if (CVXPacket* packet = PacketArg(L, 4)) {
    WritePacketField(L, *packet, luabind::IntegerFromTop(L, 3), luabind::IntegerFromTop(L, 2),
                     luabind::IndexFromTop(L, 1));
  }
  return 0;
}

int Rpos(lua_State* L) {
  const CVXPacket* packet = PacketArg(L, 1);
  // Pushed as a number, so a position above 2^31 stays positive whatever the width of lua_Integer.
  lua_pushnumber(L, packet != nullptr ? packet->ReadPos() : 0);
  return 1;
}

int Wpos(lua_State* L) {
  const CVXPacket* packet = PacketArg(L, 1);
  lua_pushnumber(L, packet != nullptr ? packet->WritePos() : 0);
  return 1;
}

int Size(lua_State* L) {
  const CVXPacket* packet = PacketArg(L, 1);
  lua_pushnumber(L, packet != nullptr ? static_cast<lua_Number>(packet->Size()) : 0);
  return 1;
}

int SetRPos(lua_State* L) {
  if (CVXPacket* packet = PacketArg(L, 2))
    packet->SetReadPos(static_cast<std::uint32_t>(luabind::IntegerFromTop(L, 1)));
  return 0;
}

int SetWPos(lua_State* L) {
  // A negative position wraps: -1 becomes 4294967295. It is accepted here, and the next field
  // write then exceeds the buffer limit and stores nothing.
  if (CVXPacket* packet = PacketArg(L, 2))
    packet->SetWritePos(static_cast<std::uint32_t>(luabind::IntegerFromTop(L, 1)));
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"New", New},   {"Delete", Delete}, {"Read", Read},       {"Write", Write},     {"Rpos", Rpos},
    {"Wpos", Wpos}, {"Size", Size},     {"SetRPos", SetRPos}, {"SetWPos", SetWPos}, {nullptr, nullptr},
};

}  // namespace

void WritePacketField(lua_State* L, CVXPacket& packet, std::int32_t type, std::int32_t length,
                      int valueIndex) {
  // Index 0 is no valid stack slot and stands for a missing value.
  if (valueIndex == 0) return;
  // The copy pushed below and anything the readers add must not remain on the caller's stack.
  luabind::StackRestore restore(L);
  lua_pushvalue(L, valueIndex); /* the value on top, where the readers look */
  switch (static_cast<PacketField>(type)) {
    case PacketField::kUInt8:
    case PacketField::kInt8:
      // Signed and unsigned types share a case because only the low bits are stored: -1 and 255
      // both write the byte FF.
      packet.AppendUInt8(static_cast<std::uint8_t>(luabind::IntegerFromTop(L, 1)));
      break;
    case PacketField::kUInt16:
    case PacketField::kInt16:
      packet.AppendUInt16(static_cast<std::uint16_t>(luabind::IntegerFromTop(L, 1)));
      break;
    case PacketField::kUInt32:
    case PacketField::kInt32:
      packet.AppendUInt32(static_cast<std::uint32_t>(luabind::IntegerFromTop(L, 1)));
      break;
    case PacketField::kNumber:
      packet.AppendFloat(static_cast<float>(luabind::NumberFromTop(L, 1)));
      break;
    case PacketField::kDouble:
      packet.AppendDouble(luabind::NumberFromTop(L, 1));
      break;
    case PacketField::kAChar: {
      // A value without text becomes an empty view, which still writes the full slot of zeros, so
      // the field's size does not depend on the value. The view is used while the value is still
      // on the stack.
      const std::string_view text = luabind::AnsiFromTop(L, 1).value_or(std::string_view());
      packet.AppendText(text, length, true);
      break;
    }
    case PacketField::kWChar:
      // The length counts UTF-16 units, so length 4 takes 10 bytes with the closing zero unit.
      packet.AppendWideText(ToWide(luabind::AnsiFromTop(L, 1).value_or(std::string_view())), length, true);
      break;
    case PacketField::kGameCode:
      // Without a table nothing is written, not even zeros, and the next field starts at this
      // position.
      if (const int table = luabind::TableFromTop(L, 1))
        WriteWordTable(L, packet, table, kGameCodeWords, true);
      break;
    case PacketField::kTime:
      if (const int table = luabind::TableFromTop(L, 1)) WriteWordTable(L, packet, table, kTimeWords, false);
      break;
  }
}

// These numbers must agree with PacketField and the order of kPacketFieldNames. A new type also
// needs a case in both PushField and WritePacketField.
void RegisterVXPacket(lua_State* L) {
  luabind::RegisterTable(L, "VXPacket", kFunctions,
                         {{"UINT8", 0},
                          {"UINT16", 1},
                          {"UINT32", 2},
                          {"INT8", 3},
                          {"INT16", 4},
                          {"INT32", 5},
                          {"NUMBER", 6},
                          {"ACHAR", 7},
                          {"WCHAR", 8},
                          {"GAMECODE", 9},
                          {"DOUBLE", 10},
                          {"TIME", 11}});
}
