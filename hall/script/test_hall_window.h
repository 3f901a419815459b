// Test helpers: closes the hall window a test left open, as the window's own close does, and drops the quit
// message its destruction posts, so that the next test starts without a window; reads what its scripts noted.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

#include "hall/core/app.h"
#include "hall/script/main_wnd.h"

inline void CloseHallWindowOfTest() {
  if (HasMainWnd()) {
    GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
    DispatchMainWndMessages();
  }
  GetApp()->TakeQuitMessage();
}

// The strings of the script array `global` (as the test scripts note what they saw), in order.
inline std::vector<std::string> ScriptStringList(lua_State* L, const char* global) {
  std::vector<std::string> lines;
  lua_getglobal(L, global);
  for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
    lua_rawgeti(L, -1, i);
    lines.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return lines;
}
