#include "hall/script/game_lua.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include "hall/core/app.h"
#include "hall/script/main_wnd.h"
#include "platform/text.h"
#include "ui/test_driver.h"
#include "ui/ui.h"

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

namespace {

// The file dialogs are the kit's, preset with the script's name and filter; the chosen path comes back in the
// code page, the empty text when cancelled.
TEST(VXGameFileDialogTest, PresetsAndAnswers) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterVXGame(L, 0);
  ui::test::AnswerNextFileDialog(u"/tmp/选择.txt");
  ui::test::AnswerNextFileDialog(std::nullopt);
  ASSERT_EQ(luaL_dostring(L,
                          "a = VXGame.OpenFileDialog('name.txt', 'Text|*.txt;*.log\\0ignored')\n"
                          "b = VXGame.SaveFileDialog('out.bin', 'All|*.*')"),
            0)
      << lua_tostring(L, -1);
  lua_getglobal(L, "a");
  EXPECT_EQ(platform::AnsiToWide(lua_tostring(L, -1)), u"/tmp/选择.txt");
  lua_getglobal(L, "b");
  EXPECT_STREQ(lua_tostring(L, -1), "") << "cancelled";
  const std::vector<ui::test::FileDialogRecord> dialogs = ui::test::FileDialogs();
  ASSERT_GE(dialogs.size(), 2u);
  const auto& open = dialogs[dialogs.size() - 2];
  const auto& save = dialogs.back();
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.options.initialName, u"name.txt");
  ASSERT_EQ(open.options.filters.size(), 1u) << "the filter ends at its first zero byte";
  EXPECT_EQ(open.options.filters[0].patterns, (std::vector<std::u16string>{u"*.txt", u"*.log"}));
  EXPECT_TRUE(open.options.mustExist);
  EXPECT_TRUE(save.save);
  EXPECT_TRUE(save.options.confirmOverwrite);
  EXPECT_EQ(save.options.initialName, u"out.bin");
  lua_close(L);
}

}  // namespace
