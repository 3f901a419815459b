// A script state for binding tests: the base library (for assert) and the network tables. Test code only.
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "hall/net/packet_lua.h"
#include "hall/net/socket_lua.h"

namespace net_testing {

class LuaState {
 public:
  LuaState() : L_(luaL_newstate()) {
    luaopen_base(L_);
    lua_settop(L_, 0);
    RegisterVXPacket(L_);
    RegisterVXSocket(L_);
  }
  ~LuaState() { lua_close(L_); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  // Runs a chunk; the error text, or empty when it ran through. The stack is left as it was.
  std::string Run(const std::string& code) {
    const int top = lua_gettop(L_);
    std::string error;
    if (luaL_loadbuffer(L_, code.data(), code.size(), "test") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
      error = lua_tostring(L_, -1) != nullptr ? lua_tostring(L_, -1) : "error";
    }
    lua_settop(L_, top);
    return error;
  }

  lua_State* get() const { return L_; }

 private:
  lua_State* L_;
};

}  // namespace net_testing
