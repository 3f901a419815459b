// Helpers for the script boundary. Every host function of the hall takes its arguments by position counted
// from the top of the stack (fromTop 1 is the last argument passed), never raises a script error and answers
// nil, false, 0 or an empty result on failure. Text crosses the boundary in the ANSI code page.
#pragma once

#include <lua.hpp>

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace script {

// The stack index of the argument `fromTop` places from the top, or 0 when fewer arguments were passed.
inline int ArgIndex(lua_State* L, int fromTop) {
  const int top = lua_gettop(L);
  return fromTop >= 1 && fromTop <= top ? top - fromTop + 1 : 0;
}

inline bool HasArg(lua_State* L, int fromTop) {
  return ArgIndex(L, fromTop) != 0;
}

// A number cut to 32 bits the way the original's 32-bit lua_Integer wrapped; `fallback` when missing.
// Strings holding numbers count as numbers, as in lua_tointeger.
inline std::int32_t ReadInteger(lua_State* L, int fromTop, std::int32_t fallback = 0) {
  const int index = ArgIndex(L, fromTop);
  if (index == 0) return fallback;
  const lua_Number number = lua_tonumber(L, index);
  if (!(number > -9.0e18 && number < 9.0e18)) return 0;  // NaN, infinities and beyond 64 bits
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
}

inline lua_Number ReadNumber(lua_State* L, int fromTop, lua_Number fallback = 0) {
  const int index = ArgIndex(L, fromTop);
  return index == 0 ? fallback : lua_tonumber(L, index);
}

// Lua truth: everything but nil and false; a missing argument is false.
inline bool ReadBoolean(lua_State* L, int fromTop) {
  const int index = ArgIndex(L, fromTop);
  return index != 0 && lua_toboolean(L, index) != 0;
}

// The bytes of a string (or a number, as lua_tolstring converts it) argument; empty optional otherwise.
// The view stays valid while the argument is on the stack.
inline std::optional<std::string_view> ReadAnsi(lua_State* L, int fromTop) {
  const int index = ArgIndex(L, fromTop);
  if (index == 0 || !lua_isstring(L, index)) return std::nullopt;
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return std::string_view(text, length);
}

// An ANSI text argument as UTF-16, without a length limit. Functions that keep the system's 256-unit limit
// use ToWide on ReadAnsi instead.
inline std::optional<std::u16string> ReadWide(lua_State* L, int fromTop) {
  const std::optional<std::string_view> ansi = ReadAnsi(L, fromTop);
  if (!ansi) return std::nullopt;
  return platform::AnsiToWide(*ansi);
}

// The absolute stack index of a table argument, or 0 when the argument is missing or not a table.
inline int ReadTable(lua_State* L, int fromTop) {
  const int index = ArgIndex(L, fromTop);
  return index != 0 && lua_istable(L, index) ? index : 0;
}

inline void PushAnsi(lua_State* L, std::string_view text) {
  lua_pushlstring(L, text.data(), text.size());
}

inline void PushWide(lua_State* L, std::u16string_view text) {
  PushAnsi(L, platform::WideToAnsi(text));
}

// Restores the stack height it found when it leaves scope: the "remember the height, restore it" of every
// callback and registration.
class StackRestore {
 public:
  explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackRestore() { lua_settop(L_, top_); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;
  int Height() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

// Debug builds check that a stack sequence leaves the height it found plus `pushed`; a host function or
// callback that changes the stack by mistake is a bug.
class StackCheck {
 public:
  explicit StackCheck(lua_State* L, int pushed = 0) : L_(L), expected_(lua_gettop(L) + pushed) {}
  ~StackCheck() { assert(lua_gettop(L_) == expected_ && "script stack left unbalanced"); }
  StackCheck(const StackCheck&) = delete;
  StackCheck& operator=(const StackCheck&) = delete;

 private:
  [[maybe_unused]] lua_State* L_;
  [[maybe_unused]] int expected_;
};

struct IntegerConstant {
  const char* name;
  lua_Integer value;
};

// Creates the global table `name` with the integer constants first, then the host functions of `functions` (a
// list ending in {nullptr, nullptr}) in their order, none with upvalues. The stack height is restored.
inline void RegisterTable(lua_State* L, const char* name, const luaL_Reg* functions,
                          std::initializer_list<IntegerConstant> constants = {}) {
  StackRestore restore(L);
  lua_newtable(L);
  for (const IntegerConstant& constant : constants) {
    lua_pushinteger(L, constant.value);
    lua_setfield(L, -2, constant.name); /* table.name = value */
  }
  for (const luaL_Reg* entry = functions; entry != nullptr && entry->name != nullptr; ++entry) {
    lua_pushcfunction(L, entry->func);
    lua_setfield(L, -2, entry->name);
  }
  lua_setglobal(L, name); /* _G[name] = table */
}

}  // namespace script
