/*
 * Checks how values cross between C++ and Lua, with stack heights and round-trip results as the
 * evidence. The fixture tests push values by hand and read them back through the luabind readers,
 * or register host functions and call them from small Lua chunks whose results are then read off
 * the stack. Failure handling is covered twice: once for C++ exceptions thrown by host functions,
 * and once for memory running out inside them. The memory test builds its own limited state
 * through luarun, because the overdraft and the run scopes have no effect on a state that luarun
 * did not make.
 */
#include "libs/luabind/lua_helpers.h"

#include "libs/luarun/bounded_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class LuaHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override { lua_close(L); }
  lua_State* L = nullptr;
};

// Position 1 is the value pushed last, so with three values pushed, position 3 is the first
// argument and position 4 is missing.
TEST_F(LuaHelpersTest, ArgumentsCountFromTheTopOfTheStack) {
  lua_pushinteger(L, 10);  // first argument
  lua_pushstring(L, "two");
  lua_pushboolean(L, 1);  // last argument
  EXPECT_TRUE(luabind::BooleanFromTop(L, 1));
  EXPECT_EQ(luabind::AnsiFromTop(L, 2), "two");
  EXPECT_EQ(luabind::IntegerFromTop(L, 3), 10);
  EXPECT_FALSE(luabind::HasArgFromTop(L, 4));
  EXPECT_EQ(luabind::IntegerFromTop(L, 4, -7), -7) << "a missing argument gives the fallback";
  EXPECT_FALSE(luabind::BooleanFromTop(L, 0));
  EXPECT_EQ(luabind::AnsiFromTop(L, 1), std::nullopt) << "a boolean is no text";
  // 0 stands for "no table here", which is unambiguous because 0 is not a valid stack index.
  EXPECT_EQ(luabind::TableFromTop(L, 1), 0);
  lua_newtable(L);
  // The position counted from the top comes back as an index counted from the bottom, here 4,
  // which stays correct when more values are pushed.
  EXPECT_EQ(luabind::TableFromTop(L, 1), lua_gettop(L));
  EXPECT_EQ(lua_gettop(L), 4) << "readers leave the stack alone";
}

// Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Values past the signed range
// keep their low 32 bits: 4294967295 is 2^32 - 1 and reads as -1. A double as large as 1e300 is a
// multiple of 2^32, so its 0 agrees with wrapping.
TEST_F(LuaHelpersTest, IntegersRoundToNearestEvenWrapToThirtyTwoBitsAndNonNumbersGiveZero) {
  const struct {
    double value;
    std::int32_t expected;
  } cases[] = {
      {4294967295.0, -1}, {2147483648.0, std::numeric_limits<std::int32_t>::min()},
      {-1.9, -2},         {7.9, 8},
      {7.0 / 2, 4},       {2.5, 2},
      {-2.5, -2},         {-3.5, -4},
      {0.5, 0},           {1.4999, 1},
      {std::nan(""), 0},  {std::numeric_limits<double>::infinity(), 0},
      {1e300, 0},
  };
  for (const auto& c : cases) {
    lua_pushnumber(L, c.value);
    EXPECT_EQ(luabind::IntegerFromTop(L, 1), c.expected) << c.value;
    lua_pop(L, 1);
  }
  lua_pushstring(L, " 42 ");
  EXPECT_EQ(luabind::IntegerFromTop(L, 1), 42) << "a numeric string counts as its number";
  lua_pushstring(L, "x");
  EXPECT_EQ(luabind::IntegerFromTop(L, 1), 0);
}

TEST_F(LuaHelpersTest, WideTextCrossesAsAnsi) {
  luabind::PushWide(L, u"你好a");
  // The literal is split because a hex escape takes in every hex digit that follows, and "a" is
  // one.
  EXPECT_EQ(luabind::AnsiFromTop(L, 1), std::string_view("\xC4\xE3\xBA\xC3"
                                                         "a"))
      << "GBK bytes";
  EXPECT_EQ(luabind::WideFromTop(L, 1), std::u16string(u"你好a"));
  // The explicit length matters: built from the pointer alone, the string would end at the zero
  // byte and hold one character.
  const std::string embedded("a\0b", 3);
  luabind::PushAnsi(L, embedded);
  EXPECT_EQ(luabind::AnsiFromTop(L, 1)->size(), 3u) << "zero bytes are kept";
}

TEST_F(LuaHelpersTest, RegisterTableSetsConstantsAndFunctionsAndRestoresTheStack) {
  static const luaL_Reg functions[] = {{"Answer",
                                        [](lua_State* state) {
                                          lua_pushinteger(state, 42);
                                          return 1;
                                        }},
                                       {nullptr, nullptr}};
  lua_pushinteger(L, 1);  // something the caller had on the stack
  luabind::RegisterTable(L, "VXTest", functions, {{"SOCKET_HALL", 1}, {"SOCKET_PIC", 7}});
  // Only the caller's own value remains, so the new table was not left behind; the script below
  // reaches it as a global.
  EXPECT_EQ(lua_gettop(L), 1);
  ASSERT_EQ(luaL_dostring(L, "return VXTest.Answer(), VXTest.SOCKET_HALL, VXTest.SOCKET_PIC"), 0);
  EXPECT_EQ(lua_tointeger(L, -3), 42);
  EXPECT_EQ(lua_tointeger(L, -2), 1);
  EXPECT_EQ(lua_tointeger(L, -1), 7);
}

TEST_F(LuaHelpersTest, StackRestoreReturnsToTheHeightItFound) {
  lua_pushinteger(L, 1);
  {
    luabind::StackRestore restore(L);
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    EXPECT_EQ(restore.Height(), 1);
  }
  // Checked after the block, once the destructor has dropped the 2 and the 3.
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaHelpersTest, ArgsFromFirstNumberTheLastValuesFromTheFirstOfThem) {
  lua_pushstring(L, "in front");  // a value before the function's three arguments
  lua_pushnumber(L, 7.0 / 2);
  lua_pushnumber(L, std::numeric_limits<double>::infinity());
  lua_pushstring(L, "text");
  // Four values with three arguments put argument 1 at stack index 4 - 3 + 1 = 2, just above "in
  // front".
  const luabind::ArgsFromFirst args(L, 3);
  EXPECT_EQ(args.Integer(1), 4) << "the same conversion as every integer read";
  EXPECT_EQ(args.Number(2), 0) << "infinities read as 0";
  EXPECT_EQ(args.Text(3), "text");
  EXPECT_EQ(args.Number(3), 0) << "a text that is no number";
  // Index 0 would land on "in front", which is on the stack but is not one of the arguments.
  EXPECT_FALSE(args.Has(0));
  EXPECT_FALSE(args.Has(4));

  // With six expected and four present, argument n sits at stack index n - 2. Arguments 1 and 2
  // fall below the stack and count as missing, while argument 3 is index 1 and argument 6 is index
  // 4.
  const luabind::ArgsFromFirst more(L, 6);  // more arguments expected than the stack holds
  EXPECT_FALSE(more.Has(1));
  EXPECT_FALSE(more.Has(2));
  EXPECT_EQ(more.Text(3), "in front");
  EXPECT_EQ(more.Text(6), "text");
  EXPECT_EQ(lua_gettop(L), 4) << "readers leave the stack alone";
}

// Floats are held within plus and minus 1e30, so a huge double does not become an infinity.
// Colours outside 0 to 0xFFFFFFFF read as 0 instead of wrapping: -1 gives 0, where wrapping would
// give 0xFFFFFFFF. The float for 4294967295 equals the one for 4294967296, since a float has too
// few bits to tell them apart.
TEST_F(LuaHelpersTest, ArgsFromFirstHoldFloatsAndColoursInTheirRange) {
  const struct {
    double value;
    float asFloat;
    std::uint32_t asColor;
  } cases[] = {
      {1e300, 1e30f, 0},
      {-1e300, -1e30f, 0},
      {4294967295.0, 4294967295.0f, 0xFFFFFFFFu},
      {4294967296.0, 4294967296.0f, 0},
      {-1, -1, 0},
  };
  for (const auto& c : cases) {
    lua_pushnumber(L, c.value);
    const luabind::ArgsFromFirst args(L, 1);
    EXPECT_EQ(args.Float(1), c.asFloat) << c.value;
    EXPECT_EQ(args.Color(1), c.asColor) << c.value;
    lua_pop(L, 1);
  }
}

TEST_F(LuaHelpersTest, RegisterTableGivesEveryFunctionTheUpvalueWhenAsked) {
  static const luaL_Reg functions[] = {{"Which",
                                        [](lua_State* state) {
                                          // The function finds the owner's value at upvalue 1, the
                                          // same place as in a closure pushed directly, whatever
                                          // wrapping the registration adds.
                                          lua_pushvalue(state, lua_upvalueindex(1));
                                          return 1;
                                        }},
                                       {nullptr, nullptr}};
  luabind::RegisterTable(L, "VXOwned", functions, {{"GUI_CLICKED", 1}}, 31);
  EXPECT_EQ(lua_gettop(L), 0);
  ASSERT_EQ(luaL_dostring(L, "return VXOwned.Which(), VXOwned.GUI_CLICKED"), 0);
  EXPECT_EQ(lua_tointeger(L, -2), 31);
  EXPECT_EQ(lua_tointeger(L, -1), 1);
}

// Host functions that fail with a C++ exception, after pushing part of a result: the script gets nil and goes
// on, and one line names the function and the exception. Lua errors still reach the script's pcall.
std::vector<std::string> reported;

TEST_F(LuaHelpersTest, AnExceptionOutOfAHostFunctionAnswersNilAndIsReported) {
  static const luaL_Reg functions[] = {
      {"OutOfMemory",
       [](lua_State* state) -> int {
         // Left on the stack when the throw happens, so the test can tell whether a half-made
         // result reaches the script.
         lua_pushstring(state, "part of a result");
         throw std::bad_alloc();
       }},
      {"Refused", [](lua_State*) -> int { throw std::length_error("text too long"); }},
      {"Odd", [](lua_State*) -> int { throw 7; }},
      {"Raises",
       [](lua_State* state) -> int {
         lua_pushstring(state, "a script error");
         return lua_error(state);
       }},
      {"Owner",
       [](lua_State* state) -> int {
         if (lua_tointeger(state, lua_upvalueindex(1)) != 31) throw std::logic_error("lost its upvalue");
         lua_pushinteger(state, 5);
         return 1;
       }},
      {nullptr, nullptr}};
  // The fixture's state starts without libraries, and the scripts below need pcall and tostring.
  luaopen_base(L);
  luabind::SetFailureLog([](const char* line) { reported.emplace_back(line); });
  luabind::RegisterTable(L, "VXPlain", functions);
  luabind::RegisterTable(L, "VXOwned", functions, {}, 31);
  struct Case {
    const char* call;
    const char* result;  // what the script sees: the result, or the error pcall caught
    const char* report;  // the line reported, or nothing
  };
  const Case cases[] = {
      {"VXPlain.OutOfMemory('a', 'b')", "nil", "host function VXPlain.OutOfMemory failed: std::bad_alloc"},
      {"VXOwned.OutOfMemory()", "nil", "host function VXOwned.OutOfMemory failed: std::bad_alloc"},
      {"VXPlain.Refused()", "nil", "host function VXPlain.Refused failed: text too long"},
      {"VXOwned.Odd()", "nil", "host function VXOwned.Odd failed: unknown exception"},
      {"VXOwned.Raises()", "caught: a script error", nullptr},
      {"VXOwned.Owner()", "5", nullptr},
  };
  for (const Case& c : cases) {
    reported.clear();
    // The third local catches a surplus result: if leftover arguments or the partial string came
    // back beside the nil, the text would end in " and more" and fail the comparison.
    const std::string script = "local ok, r, extra = pcall(function() return " + std::string(c.call) +
                               " end) return (ok and '' or 'caught: ') .. tostring(r) .. "
                               "(extra == nil and '' or ' and more')";
    ASSERT_EQ(luaL_dostring(L, script.c_str()), 0) << c.call << ": " << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), c.result) << c.call;
    EXPECT_EQ(reported, c.report != nullptr ? std::vector<std::string>{c.report} : std::vector<std::string>{})
        << c.call;
    lua_settop(L, 0);
  }
  luabind::SetFailureLog([](const char*) { throw std::runtime_error("the log failed too"); });
  EXPECT_EQ(luaL_dostring(L, "return VXPlain.Refused()"), 0) << "a failing report is ignored";
  // The log is set without naming a state, so it would otherwise outlast this test.
  luabind::SetFailureLog(nullptr);
}

// Memory runs out in the middle of host functions that hold C++ objects: the objects are destroyed (nothing
// leaks), the script gets Lua's memory error, and the state goes on within its ceiling.
int liveObjects = 0;
struct HeldObject {  // what a host function holds while it works: counted, and memory LeakSanitizer sees
  HeldObject() { ++liveObjects; }
  ~HeldObject() { --liveObjects; }
  // A copy would skip the counting constructor but still count down when destroyed, leaving the
  // count wrong.
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
  std::string text = std::string(1000, 'h');
};

// The overdraft equals the ceiling here, as that is below 64 MiB, so a host function's body may
// bring the state up to 512 KiB.
constexpr std::size_t kCeiling = 256 * 1024;

// What is left below the ceiling, plus a quarter of it: past the ceiling, within what a host function may
// use.
std::size_t PastTheCeiling(lua_State* L) {
  // The min keeps the unsigned subtraction from wrapping when the state is already past its
  // ceiling. With 40 KiB in use the result is 216 + 64 = 280 KiB, which brings the state to 320
  // KiB: over 256, under 512.
  return kCeiling - std::min(kCeiling, luarun::MemoryInUse(L)) + kCeiling / 4;
}

TEST(GuardedMemoryTest, MemoryRunningOutInsideAHostFunctionLeaksNothing) {
  static const luaL_Reg functions[] = {
      {"Texts",
       [](lua_State* state) {
         const HeldObject held;
         lua_newtable(state);
         const std::size_t count = PastTheCeiling(state) / held.text.size() + 1;
         for (std::size_t i = 1; i <= count; ++i) {
           // The number makes each text distinct; Lua shares equal strings, so identical ones
           // would take memory only once. Storing them in the table keeps the collector from
           // freeing them.
           luabind::PushAnsi(state, held.text + std::to_string(i));
           lua_rawseti(state, -2, static_cast<int>(i));
         }
         return 1;
       }},
      {"LongText",
       [](lua_State* state) {
         const HeldObject held;
         // 1 MiB does not fit even with the overdraft, so this request has to be refused, yet the
         // error may only be raised after the held object is gone.
         luabind::PushAnsi(state, std::string(4 * kCeiling, 'x'));  // more than the overdraft
         return 1;
       }},
      {"Userdata",
       [](lua_State* state) {
         const HeldObject held;
         // One block that the overdraft grants, so the body finishes normally and the memory error
         // follows its return.
         lua_newuserdata(state, PastTheCeiling(state));
         return 1;
       }},
      {"Table",
       [](lua_State* state) {
         const HeldObject held;
         lua_createtable(state, static_cast<int>(PastTheCeiling(state) / 16), 0);  // 16 bytes a slot
         return 1;
       }},
      {"Small",
       [](lua_State* state) {
         const HeldObject held;
         luabind::PushAnsi(state, "fits");
         return 1;
       }},
      {nullptr, nullptr}};
  lua_State* L = luarun::NewState({kCeiling, std::chrono::seconds(10)});
  ASSERT_NE(L, nullptr);
  luaopen_base(L);
  luabind::RegisterTable(L, "VXHost", functions);
  for (const char* name : {"Texts", "LongText", "Userdata", "Table"}) {
    SCOPED_TRACE(name);
    // The collection frees what the failed call left behind, so that Small has room again under
    // the ceiling; its "fits" at the end of the result shows the state is still usable.
    const std::string script = std::string("local ok, message = pcall(VXHost.") + name +
                               ") collectgarbage() return tostring(ok) .. ' ' .. tostring(message) .. ' ' .. "
                               "VXHost.Small()";
    ASSERT_EQ(luaL_loadstring(L, script.c_str()), 0);
    int status = 0;
    {
      // Without an open run the allocator would add the host reserve of 1 MiB to the script's
      // ceiling. The call inside is protected, so no Lua error jumps over this scope's destructor.
      const luarun::RunScope run(L);  // as the hall runs scripts: the plain ceiling
      status = lua_pcall(L, 0, 1, 0);
    }
    EXPECT_EQ(liveObjects, 0) << "the host function's objects were destroyed";
    ASSERT_EQ(status, 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "false not enough memory fits");
    EXPECT_LE(luarun::MemoryInUse(L), kCeiling);
    lua_settop(L, 0);
    // Reset so that a leak in one case is not counted against the next.
    liveObjects = 0;
  }
  // lua_close alone would leave the budget that NewState allocated beside the state.
  luarun::CloseState(L);
}

}  // namespace
