/*
 * Runs small Lua chunks against the packet table and lets their own asserts decide. Each row of
 * the case table gets a new script state, prepared by three set-up chunks; a failed assert comes
 * back from Run as error text, so an empty string means success. Packets sit in the process-wide
 * registry under integer handles, so both tests delete theirs through the script. The second test
 * looks from the C++ side at constants, the live count and the stack.
 */
#include "hall/net/packet_lua.h"

#include <gtest/gtest.h>

#include "hall/net/packet_registry.h"
#include "hall/net/testing/lua_fixture.h"

namespace {

// Each case runs in a state where `p` is a fresh VXPacket.New(100, 64) and `bytes(p)` gives its contents as a
// string of decimal bytes ("1 2 3"); the case asserts what it expects.
struct Case {
  // Printed after the error text when the case fails, so it is worded as the rule that was broken.
  const char* name;
  const char* code;
};

// P, p and bytes are globals because each Run call is a chunk of its own and locals would end with
// it. bytes reads from position 0 up to Size and then puts the old read position back, so a case
// can check the contents and still read its fields from where it stood.
const char* const kPrelude = R"(
  P = VXPacket
  p = P.New(100, 64)
  function bytes(packet)
    local out, pos = {}, P.Rpos(packet)
    P.SetRPos(packet, 0)
    for i = 1, P.Size(packet) do out[i] = P.Read(packet, P.UINT8, 0) end
    P.SetRPos(packet, pos)
    return table_concat(out)
  end
)";

// table.concat without the table library: the hall's states open none.
const char* const kConcat = R"(
  function table_concat(t)
    local s = ""
    for i = 1, #t do s = s .. (i > 1 and " " or "") .. t[i] end
    return s
  end
)";

// Expected values follow from cutting to the field's width: 0x1FF as UINT8 leaves 0xFF = 255, and
// -3 as UINT16 reads back as 65536 - 3 = 65533. 7 / 2 = 3.5 and 2.5 are ties and go to the even 4
// and 2; -1.5 goes to -2, bytes 254 255. A row with several statements separates its lines by \n
// inside the literal.
const Case kCases[] = {
    {"a new packet is empty whatever its size argument",
     "assert(P.Size(p) == 0 and P.Wpos(p) == 0 and P.Rpos(p) == 0)"},
    {"a UINT16 write grows the packet by two",
     "P.Write(p, P.UINT16, 0, 0x1234); assert(P.Size(p) == 2 and P.Wpos(p) == 2); assert(bytes(p) == '52 "
     "18')"},
    {"writing beyond the end zero-fills the gap",
     "P.SetWPos(p, 10); P.Write(p, P.UINT8, 0, 0x1FF); assert(P.Size(p) == 11)\n"
     "assert(bytes(p) == '0 0 0 0 0 0 0 0 0 0 255')"},
    {"overwriting keeps the size",
     "P.Write(p, P.INT32, 0, 1); P.Write(p, P.INT16, 0, 2); P.SetWPos(p, 0); P.Write(p, P.UINT16, 0, 9)\n"
     "assert(P.Size(p) == 6 and P.Wpos(p) == 2)"},
    {"UINT32 reads as signed",
     "P.Write(p, P.UINT32, 0, -1); assert(bytes(p) == '255 255 255 255')\n"
     "assert(P.Read(p, P.UINT32, 0) == -1)"},
    {"fractions go out rounded to the nearest integer, ties to even, as the 32-bit client sends them",
     "P.Write(p, P.INT32, 0, 7 / 2); P.Write(p, P.INT8, 0, 2.5); P.Write(p, P.INT16, 0, -1.5)\n"
     "assert(bytes(p) == '4 0 0 0 2 254 255')"},
    {"signed and unsigned small integers",
     "P.Write(p, P.INT8, 0, -2); P.Write(p, P.UINT8, 0, -2); P.Write(p, P.INT16, 0, -3); P.Write(p, "
     "P.UINT16, 0, -3)\n"
     "assert(P.Read(p, P.INT8, 0) == -2 and P.Read(p, P.UINT8, 0) == 254)\n"
     "assert(P.Read(p, P.INT16, 0) == -3 and P.Read(p, P.UINT16, 0) == 65533)"},
    {"ACHAR writes length + 1 and reads exactly length",
     "P.Write(p, P.ACHAR, 3, 'abc'); assert(bytes(p) == '97 98 99 0')\n"
     "local s = P.Read(p, P.ACHAR, 4); assert(#s == 4 and s == 'abc\\0')"},
    {"an ACHAR value that is not text writes an empty text",
     "P.Write(p, P.ACHAR, 2, {}); assert(bytes(p) == '0 0 0')"},
    {"WCHAR writes UTF-16 units and a terminator",
     "P.Write(p, P.WCHAR, 3, 'abc'); assert(bytes(p) == '97 0 98 0 99 0 0 0'); assert(P.Read(p, P.WCHAR, 4) "
     "== 'abc')"},
    {"GAMECODE goes least significant word first",
     "P.Write(p, P.GAMECODE, 0, {1, 2, 3, 4}); assert(bytes(p) == '4 0 3 0 2 0 1 0')\n"
     "local t = P.Read(p, P.GAMECODE, 0); assert(t[1] == 1 and t[2] == 2 and t[3] == 3 and t[4] == 4)"},
    {"TIME keeps the wire order",
     "P.Write(p, P.TIME, 0, {2013, 5, 1, 6, 7, 8, 9, 10}); assert(P.Size(p) == 16)\n"
     "local t = P.Read(p, P.TIME, 0); assert(t[1] == 2013 and t[4] == 6 and t[8] == 10 and #t == 8)"},
    {"GAMECODE and TIME need a table",
     "P.Write(p, P.GAMECODE, 0, 5); P.Write(p, P.TIME, 0, 'x'); assert(P.Size(p) == 0)"},
    {"NUMBER is single precision, DOUBLE is not",
     "P.Write(p, P.NUMBER, 0, 0.1); P.Write(p, P.DOUBLE, 0, 0.1)\n"
     "local n = P.Read(p, P.NUMBER, 0); assert(n ~= 0.1 and math_abs(n - 0.1) < 1e-7); assert(P.Read(p, "
     "P.DOUBLE, 0) == 0.1)"},
    {"an unknown type writes nothing and reads back the last argument",
     "P.Write(p, 12, 0, 5); P.Write(p, -1, 0, 5); assert(P.Size(p) == 0); assert(P.Read(p, 12, 'last') == "
     "'last')"},
    {"reads past the end give zeros", "assert(P.Read(p, P.INT32, 0) == 0 and P.Rpos(p) == 4)"},
    {"handle 0 and stale handles do nothing",
     "assert(P.Read(0, P.UINT8, 0) == nil); assert(select('#', P.Read(0, P.UINT8, 0)) == 0)\n"
     "assert(P.Size(0) == 0 and P.Rpos(0) == 0 and P.Wpos(0) == 0)\n"
     "local q = P.New(1, 0); P.Delete(q); P.Write(q, P.UINT8, 0, 1); assert(P.Size(q) == 0); P.Delete(q)\n"
     "P.Write(123456, P.UINT8, 0, 1); P.SetWPos(0, 5); P.Delete(0)"},
};

TEST(VXPacketTest, FieldsPositionsAndHandlesFromScripts) {
  for (const Case& c : kCases) {
    // A new state per row keeps globals set by one case out of the next.
    net_testing::LuaState lua;
    // The set-up uses ASSERT, since no row could work without the helpers; the case itself uses
    // EXPECT, so one failing row does not hide the results of the others.
    ASSERT_EQ(lua.Run(kConcat), "");
    ASSERT_EQ(lua.Run("function math_abs(x) return x < 0 and -x or x end"), "");
    ASSERT_EQ(lua.Run(kPrelude), "");
    EXPECT_EQ(lua.Run(c.code), "") << c.name;
    // Still runs after a failed case. Without it the packet would stay in the registry, which
    // outlives this state.
    EXPECT_EQ(lua.Run("P.Delete(p)"), "");
  }
}

TEST(VXPacketTest, ConstantsAndTheStackAreAsScriptsExpect) {
  net_testing::LuaState lua;
  EXPECT_EQ(lua.Run("assert(VXPacket.UINT8 == 0 and VXPacket.INT32 == 5 and VXPacket.WCHAR == 8 and "
                    "VXPacket.TIME == 11)"),
            "");
  // Compared with a count taken beforehand, not with zero, because the registry is shared by the
  // whole process.
  const std::size_t live = PacketRegistry::Instance().LiveCount();
  EXPECT_EQ(lua.Run("local p = VXPacket.New(7, 0); VXPacket.Delete(p)"), "");
  EXPECT_EQ(PacketRegistry::Instance().LiveCount(), live);
  // Run puts the stack top back itself, so a value found here would have been left by registering
  // the tables.
  EXPECT_EQ(lua_gettop(lua.get()), 0);
}

}  // namespace
