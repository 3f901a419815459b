#include "hall/script/game_lua.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "hall/core/app.h"
#include "hall/script/main_wnd.h"
#include "hall/script/script_handles.h"
#include "libs/luarun/bounded_state.h"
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

// A block is freed with the size it was allocated with, also when a script gives that size as a fraction.
TEST(VXGameBuffersTest, FreeBufferTakesTheSizeAsAllocBufferDid) {
  lua_State* L = luaL_newstate();
  RegisterVXGame(L, 0);
  const std::size_t live = ScriptBuffers::Instance().LiveCount();
  for (const double size : {16.0, 15.5, 16.5, 2.4, 2.6}) {
    lua_getglobal(L, "VXGame");
    lua_getfield(L, -1, "AllocBuffer");
    lua_pushnumber(L, size);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    const lua_Number block = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "FreeBuffer");
    lua_pushnumber(L, block);
    lua_pushnumber(L, size);
    ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0);
    lua_pop(L, 1);
    EXPECT_EQ(ScriptBuffers::Instance().LiveCount(), live) << "a block of " << size << " bytes is left";
  }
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

// The user may take longer over a file dialog than a script may run: the dialog is time the hall waits on the
// script's behalf, not the script's run time.
TEST(VXGameFileDialogTest, TimeInTheDialogIsNotTheScriptsRunTime) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  lua_State* L = luarun::NewState({luarun::DefaultLimits().memoryBytes, std::chrono::milliseconds(200)});
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  RegisterVXGame(L, 0);
  for (const char* function : {"OpenFileDialog", "SaveFileDialog"}) {
    ui::test::OnNextFileDialog([](const ui::test::FileDialogRecord&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a user taking their time
      return std::optional<std::u16string>(u"/tmp/chosen.txt");
    });
    const std::string code = "chosen = VXGame." + std::string(function) +
                             "('', 'All|*.*') local n = 0 for i = 1, 100000 do n = n + i end";
    const luarun::RunScope run(L);
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << function << ": " << lua_tostring(L, -1);
    lua_getglobal(L, "chosen");
    EXPECT_STREQ(lua_tostring(L, -1), "/tmp/chosen.txt") << function;
    lua_pop(L, 1);
  }
  luarun::CloseState(L);
}

}  // namespace
