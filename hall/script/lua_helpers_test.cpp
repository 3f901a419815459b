/*
 * Checks the script boundary helpers against a bare Lua state made anew for each test. Values
 * pushed by a test play the part of a host function's arguments, so the last one pushed is
 * argument 1.
 */
#include "hall/script/lua_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class LuaHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override { lua_close(L); }
  lua_State* L = nullptr;
};

TEST_F(LuaHelpersTest, ArgumentsCountFromTheTopOfTheStack) {
  lua_pushinteger(L, 10);  // first argument
  lua_pushstring(L, "two");
  lua_pushboolean(L, 1);  // last argument
  EXPECT_TRUE(script::ReadBoolean(L, 1));
  EXPECT_EQ(script::ReadAnsi(L, 2), "two");
  EXPECT_EQ(script::ReadInteger(L, 3), 10);
  EXPECT_FALSE(script::HasArg(L, 4));
  EXPECT_EQ(script::ReadInteger(L, 4, -7), -7) << "a missing argument gives the fallback";
  EXPECT_FALSE(script::ReadBoolean(L, 0));
  EXPECT_EQ(script::ReadAnsi(L, 1), std::nullopt) << "a boolean is no text";
  EXPECT_EQ(script::ReadTable(L, 1), 0);
  // The new table becomes argument 1 and moves the others one place further from the top.
  // ReadTable answers with its absolute index, here 4.
  lua_newtable(L);
  EXPECT_EQ(script::ReadTable(L, 1), lua_gettop(L));
  EXPECT_EQ(lua_gettop(L), 4) << "readers leave the stack alone";
}

TEST_F(LuaHelpersTest, IntegersWrapToThirtyTwoBitsAndNonNumbersGiveZero) {
  // The fraction is cut towards zero first, then the low 32 bits are kept: 4294967295 is
  // 0xFFFFFFFF, which reads as -1. 1e300 does not fit 64 bits and gives 0 instead of wrapping.
  const struct {
    double value;
    std::int32_t expected;
  } cases[] = {
      {4294967295.0, -1}, {2147483648.0, std::numeric_limits<std::int32_t>::min()},
      {-1.9, -1},         {7.9, 7},
      {std::nan(""), 0},  {std::numeric_limits<double>::infinity(), 0},
      {1e300, 0},
  };
  for (const auto& c : cases) {
    lua_pushnumber(L, c.value);
    EXPECT_EQ(script::ReadInteger(L, 1), c.expected) << c.value;
    lua_pop(L, 1);
  }
  lua_pushstring(L, " 42 ");
  EXPECT_EQ(script::ReadInteger(L, 1), 42) << "a numeric string counts as its number";
  lua_pushstring(L, "x");
  EXPECT_EQ(script::ReadInteger(L, 1), 0);
}

TEST_F(LuaHelpersTest, WideTextCrossesAsAnsi) {
  // The expected literal is split before "a" because a hex escape takes in every hex digit that
  // follows, and "a" is one.
  script::PushWide(L, u"你好a");
  EXPECT_EQ(script::ReadAnsi(L, 1), std::string_view("\xC4\xE3\xBA\xC3"
                                                     "a"))
      << "GBK bytes";
  EXPECT_EQ(script::ReadWide(L, 1), std::u16string(u"你好a"));
  const std::string embedded("a\0b", 3);
  script::PushAnsi(L, embedded);
  EXPECT_EQ(script::ReadAnsi(L, 1)->size(), 3u) << "zero bytes are kept";
}

TEST_F(LuaHelpersTest, RegisterTableSetsConstantsAndFunctionsAndRestoresTheStack) {
  static const luaL_Reg functions[] = {{"Answer",
                                        [](lua_State* state) {
                                          lua_pushinteger(state, 42);
                                          return 1;
                                        }},
                                       {nullptr, nullptr}};
  // RegisterTable must leave this value in place, and the height of 1 checked afterwards includes
  // it.
  lua_pushinteger(L, 1);  // something the caller had on the stack
  script::RegisterTable(L, "VXTest", functions, {{"SOCKET_HALL", 1}, {"SOCKET_PIC", 7}});
  EXPECT_EQ(lua_gettop(L), 1);
  // The three results lie in order, so Answer's is deepest, at -3.
  ASSERT_EQ(luaL_dostring(L, "return VXTest.Answer(), VXTest.SOCKET_HALL, VXTest.SOCKET_PIC"), 0);
  EXPECT_EQ(lua_tointeger(L, -3), 42);
  EXPECT_EQ(lua_tointeger(L, -2), 1);
  EXPECT_EQ(lua_tointeger(L, -1), 7);
}

TEST_F(LuaHelpersTest, StackRestoreReturnsToTheHeightItFound) {
  lua_pushinteger(L, 1);
  {
    // The inner block ends the guard's life, which drops 2 and 3 before the height is checked.
    script::StackRestore restore(L);
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    EXPECT_EQ(restore.Height(), 1);
  }
  EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace
