#include "hall/script/game_lua.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include "hall/core/app.h"
#include "hall/script/main_wnd.h"

namespace {

// Without the hall window (the login phase) the functions that need it answer nothing and post nothing.
TEST(VXGameWithoutHallWindowTest, WindowFunctionsReturnAtOnce) {
  ASSERT_FALSE(HasMainWnd());
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterVXGame(L, 0);
  const char* cases[] = {
      "return VXGame.GetStrLen('abc')",
      "return VXGame.StringSub('abcdef', 2, 4)",
      "return VXGame.StringExchange('abc', 'b')",
      "return VXGame.InterctBitMap('x', 0, 0, 10, 10)",
      "return VXGame.MainMessage(0, 7, 0, 0, 'text')",
      "return VXGame.AppMessage(0, 1, 0, 0, '')",
      "return VXGame.Sleep(1e9)",
      "return VXGame.FlashWindow()",
  };
  for (const char* code : cases) {
    const int top = lua_gettop(L);
    ASSERT_EQ(luaL_dostring(L, code), 0) << code << ": " << lua_tostring(L, -1);
    EXPECT_EQ(lua_gettop(L), top) << code << " answers nothing";
  }
  EXPECT_FALSE(GetApp()->HasEvents()) << "no message event was posted";
  ASSERT_EQ(luaL_dostring(L, "return VXGame.Pointer"), 0);
  EXPECT_EQ(lua_tointeger(L, -1), 0);
  lua_close(L);
}

}  // namespace
