/*
 * Runs short Lua scripts against the replaced loadstring and load and compares the text each one
 * leaves in the global result. Each case gets a fresh state, so nothing one script sets reaches
 * the next. A script that fails to load or run yields its message after "error: " instead.
 */
#include "libs/luarun/checked_loaders.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "libs/luarun/bounded_state.h"

namespace {

using namespace std::chrono_literals;

// Runs `script` in a bounded state with the base and string libraries and the checked loaders; the
// global `result` as text.
std::string RunScript(const std::string& script) {
  lua_State* L = luarun::NewState({16u << 20, 10s});
  for (lua_CFunction opener : {luaopen_base, luaopen_string}) {
    lua_pushcfunction(L, opener);
    lua_call(L, 0, 0);
  }
  // Has to follow luaopen_base, which sets its own loadstring and load and would overwrite these.
  luarun::ReplaceBaseLoaders(L);
  std::string result;
  // The C API loads the outer script, so only the loaders that the script itself calls are under
  // test.
  if (luaL_loadstring(L, script.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    result = std::string("error: ") + lua_tostring(L, -1);
  } else {
    lua_getglobal(L, "result");
    result = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "nil";
  }
  luarun::CloseState(L);
  return result;
}

TEST(CheckedLoaders, AnswerAsTheBaseLibraryAndRefuseDamagedChunks) {
  struct Case {
    const char* what;
    const char* script;
    std::string result;
  };
  // The damaged dump keeps the 12-byte header and sets the next four bytes, part of the source
  // name's length, to 0x7F, so that length claims over two billion bytes.
  const Case cases[] = {
      {"source", "result = loadstring('return 6 * 7')()", "42"},
      {"chunk name", "local f, message = loadstring('x = = 1', 'named'); result = message",
       "[string \"named\"]:1: unexpected symbol near '='"},
      {"syntax error gives nil", "result = tostring(loadstring('x = = 1'))", "nil"},
      {"dumped function", "result = loadstring(string.dump(function() return 'dumped' end))()", "dumped"},
      {"damaged dump",
       "local d = string.dump(function() return 'x' end)\n"
       "local f, message = loadstring(d:sub(1, 12) .. '\\127\\127\\127\\127' .. d:sub(17)); result = message",
       "=?: bad compiled chunk"},
      {"load with pieces",
       "local pieces = {'return ', '\"jo', 'ined\"'}; local i = 0\n"
       "result = load(function() i = i + 1; return pieces[i] end)()",
       "joined"},
      {"load stops at an empty piece",
       "local pieces = {'result = 1', '', 'result = 2'}; local i = 0\n"
       "load(function() i = i + 1; return pieces[i] end)()",
       "1"},
      {"load of a bad reader", "result = tostring(pcall(load, function() return {} end))", "false"},
  };
  for (const Case& c : cases) {
    const std::string result = RunScript(c.script);
    // A leading =? asks for a substring match: substr(3) leaves " bad compiled chunk", whatever
    // comes before it in the message.
    if (c.result.starts_with("=?")) {
      EXPECT_NE(result.find(c.result.substr(3)), std::string::npos) << c.what << ": " << result;
    } else {
      EXPECT_EQ(result, c.result) << c.what;
    }
  }
}

}  // namespace
