// What every file of the script table `VXEngine` shares: the engine a function belongs to, result pushers
// and the checks that turn bad arguments into a failure result and one log line.
#pragma once

extern "C" {
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "libs/2dengine/engine_impl.h"
#include "libs/luabind/lua_helpers.h"

namespace vx2d::binding {

using luabind::ArgsFromFirst;

// The engine whose table holds the running function (its id is upvalue 1); null once it is released.
inline SdlEngine* EngineOf(lua_State* L) {
  return SdlEngine::FromScriptId(static_cast<std::int32_t>(lua_tointeger(L, lua_upvalueindex(1))));
}

inline int PushTwo(lua_State* L, lua_Number a, lua_Number b) {
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  return 2;
}

inline int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

inline int PushIdOrNil(lua_State* L, std::int32_t id) {
  if (id <= 0) {
    lua_pushnil(L);
  } else {
    lua_pushinteger(L, id);
  }
  return 1;
}

// A colour with red, green or blue but alpha 0 (0xFF0000 for red) draws nothing: the log says so, once a
// function and colour, and how to write it opaque.
inline void ComplainIfInvisible(SdlEngine* engine, const char* function, std::uint32_t argb) {
  if ((argb >> 24) != 0 || argb == 0 || engine == nullptr) return;
  char hint[96];
  std::snprintf(hint, sizeof hint, "colour 0x%06X has alpha 0 and draws nothing; opaque is 0xFF%06X",
                static_cast<unsigned>(argb), static_cast<unsigned>(argb));
  engine->Complain(function, hint);
}

// A call of a new function: its name for the log, its last `count` arguments, and the checks.
class Call {
 public:
  Call(lua_State* L, const char* function, int count)
      : L_(L), function_(function), count_(count), args_(L, count), engine_(EngineOf(L)) {}

  const ArgsFromFirst& args() const { return args_; }
  SdlEngine* engine() const { return engine_; }
  // The canvas to draw on; null (and a log line) when the engine or its window is gone.
  Canvas* canvas() const {
    if (engine_ != nullptr && engine_->canvas() != nullptr) return engine_->canvas();
    if (engine_ != nullptr) engine_->Complain(function_, "the window is not open");
    return nullptr;
  }
  // True when each argument named is a finite number; otherwise a log line names the first that is not.
  bool Numbers(std::initializer_list<int> positions) const {
    for (int position : positions) {
      const int index = lua_gettop(L_) - count_ + position;
      if (index < 1 || !lua_isnumber(L_, index))
        return Fail("argument " + std::to_string(position) + " is not a number");
      if (!std::isfinite(lua_tonumber(L_, index))) {
        return Fail("argument " + std::to_string(position) + " is not a finite number");
      }
    }
    return true;
  }
  // The numbers first..last.
  bool NumberRange(int first, int last) const {
    for (int position = first; position <= last; ++position) {
      if (!Numbers({position})) return false;
    }
    return true;
  }
  // Argument `position` as text; false with a log line when it is not a string or number.
  bool Text(int position) const {
    if (args_.Text(position)) return true;
    return Fail("argument " + std::to_string(position) + " is not a text");
  }
  // A colour argument: a number 0..0xFFFFFFFF (an invisible one is logged, ComplainIfInvisible).
  bool Color(int position) const {
    if (!Numbers({position})) return false;
    const lua_Number value = args_.Number(position);
    if (!(value >= 0 && value < 4294967296.0)) return Fail("a colour is 0xAARRGGBB, from 0 to 0xFFFFFFFF");
    ComplainIfInvisible(engine_, function_, static_cast<std::uint32_t>(value));
    return true;
  }
  // Logs the problem (once) and answers false, for `return call.Fail(...) ...` chains.
  bool Fail(const std::string& problem) const {
    if (engine_ != nullptr) engine_->Complain(function_, problem);
    return false;
  }

 private:
  lua_State* L_;
  const char* function_;
  int count_;
  ArgsFromFirst args_;
  SdlEngine* engine_;
};

}  // namespace vx2d::binding
