// Helpers for the script boundary, shared by the engine's script table and every hall table. Host functions
// never raise a script error and answer nil, false, 0 or an empty result on failure. Text crosses the
// boundary in the ANSI code page.
//
// Arguments are read in one of two ways, both anchored at the top of the stack, so that values a script
// passes in front of the expected arguments are ignored and missing ones read as absent:
//   - `...FromTop(L, fromTop)`: fromTop 1 is the last argument passed, 2 the one before (the hall's tables,
//     whose contract counts that way);
//   - `ArgsFromFirst(L, count)`: the last `count` values, numbered 1..count from the first of them (the
//     engine's table, whose functions list their arguments in order).
// Every integer read from a script goes through ToInt32.
#pragma once

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "libs/luarun/bounded_state.h"
#include "platform/debug_trace.h"
#include "platform/text.h"

namespace luabind {

// A script number as a 32-bit integer, converted as the platform's 32-bit client converts it: rounded to the
// nearest integer, ties to even (the processor's default mode, so 3.5 gives 4 and 2.5 gives 2), then cut to
// its low 32 bits as the 32-bit lua_Integer wrapped. NaN, infinities and numbers beyond 64 bits give 0.
inline std::int32_t ToInt32(lua_Number number) {
  if (!(number > -9.0e18 && number < 9.0e18)) return 0;
  const auto rounded = static_cast<std::int64_t>(std::nearbyint(number));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
}

// --- readers by absolute stack index; index 0 stands for a missing argument ---

// Strings holding numbers count as numbers, as in lua_tonumber; `fallback` when missing.
inline std::int32_t IntegerAt(lua_State* L, int index, std::int32_t fallback = 0) {
  return index == 0 ? fallback : ToInt32(lua_tonumber(L, index));
}

inline lua_Number NumberAt(lua_State* L, int index, lua_Number fallback = 0) {
  return index == 0 ? fallback : lua_tonumber(L, index);
}

// Lua truth: everything but nil and false; a missing argument is false.
inline bool BooleanAt(lua_State* L, int index) {
  return index != 0 && lua_toboolean(L, index) != 0;
}

// The bytes of a string (or a number, as lua_tolstring converts it); empty optional otherwise. The view stays
// valid while the value is on the stack.
inline std::optional<std::string_view> AnsiAt(lua_State* L, int index) {
  if (index == 0 || !lua_isstring(L, index)) return std::nullopt;
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return std::string_view(text, length);
}

// --- the hall's form: counted from the top of the stack ---

// The stack index of the argument `fromTop` places from the top, or 0 when fewer arguments were passed.
inline int IndexFromTop(lua_State* L, int fromTop) {
  const int top = lua_gettop(L);
  return fromTop >= 1 && fromTop <= top ? top - fromTop + 1 : 0;
}

inline bool HasArgFromTop(lua_State* L, int fromTop) {
  return IndexFromTop(L, fromTop) != 0;
}

inline std::int32_t IntegerFromTop(lua_State* L, int fromTop, std::int32_t fallback = 0) {
  return IntegerAt(L, IndexFromTop(L, fromTop), fallback);
}

inline lua_Number NumberFromTop(lua_State* L, int fromTop, lua_Number fallback = 0) {
  return NumberAt(L, IndexFromTop(L, fromTop), fallback);
}

inline bool BooleanFromTop(lua_State* L, int fromTop) {
  return BooleanAt(L, IndexFromTop(L, fromTop));
}

inline std::optional<std::string_view> AnsiFromTop(lua_State* L, int fromTop) {
  return AnsiAt(L, IndexFromTop(L, fromTop));
}

// An ANSI text argument as UTF-16, without a length limit. Functions that keep the system's 256-unit limit
// use ToWide on AnsiFromTop instead.
inline std::optional<std::u16string> WideFromTop(lua_State* L, int fromTop) {
  const std::optional<std::string_view> ansi = AnsiFromTop(L, fromTop);
  if (!ansi) return std::nullopt;
  return platform::AnsiToWide(*ansi);
}

// The absolute stack index of a table argument, or 0 when the argument is missing or not a table.
inline int TableFromTop(lua_State* L, int fromTop) {
  const int index = IndexFromTop(L, fromTop);
  return index != 0 && lua_istable(L, index) ? index : 0;
}

// --- the engine's form: the last `count` values, numbered from the first of them ---

class ArgsFromFirst {
 public:
  ArgsFromFirst(lua_State* L, int count) : L_(L), count_(count) {}

  bool Has(int position) const { return Index(position) != 0; }
  // Not a number, NaN and infinities read as 0.
  lua_Number Number(int position) const {
    const int index = Index(position);
    if (index == 0 || !lua_isnumber(L_, index)) return 0;
    const lua_Number value = lua_tonumber(L_, index);
    return std::isfinite(value) ? value : 0;
  }
  // Held inside what float can carry: coordinates and scales far beyond any screen mean nothing.
  float Float(int position) const { return static_cast<float>(std::clamp(Number(position), -1e30, 1e30)); }
  std::int32_t Integer(int position) const { return IntegerAt(L_, Index(position)); }
  // 0xAARRGGBB given as a number; 0 outside 0..0xFFFFFFFF.
  std::uint32_t Color(int position) const {
    const lua_Number value = Number(position);
    return value >= 0 && value < 4294967296.0 ? static_cast<std::uint32_t>(value) : 0;
  }
  bool Boolean(int position) const { return BooleanAt(L_, Index(position)); }
  std::optional<std::string_view> Text(int position) const { return AnsiAt(L_, Index(position)); }

 private:
  int Index(int position) const {
    if (position < 1 || position > count_) return 0;
    return IndexFromTop(L_, count_ - position + 1);
  }

  lua_State* L_;
  int count_;
};

// --- results ---

// A text longer than the state can still take becomes nil, and the guard raises the memory error once the
// host function is done (luarun::HostCanTake): Lua is never asked for more than there is.
inline void PushAnsi(lua_State* L, std::string_view text) {
  constexpr std::size_t kStringOverhead = 64;  // Lua's string header and terminator
  if (!luarun::HostCanTake(L, text.size() + kStringOverhead)) {
    lua_pushnil(L);
    return;
  }
  lua_pushlstring(L, text.data(), text.size());
}

inline void PushWide(lua_State* L, std::u16string_view text) {
  PushAnsi(L, platform::WideToAnsi(text));
}

// --- stack discipline ---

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

// --- failures of host functions ---

// Where a host function's C++ exception is reported: one line naming the function and the exception. The
// hall points it at its log; until then lines go to the platform's trace. The writer may throw: the report
// ignores that.
using FailureLog = void (*)(const char* line);

namespace detail {
inline void TraceFailure(const char* line) {
  platform::DebugTrace(line);
}
inline std::atomic<FailureLog> failureLog{TraceFailure};

// Upvalues a guarded function keeps after the ones it was registered with: its host function and its name.
inline constexpr int kGuardUpvalues = 2;

// Reports without allocating: the report may be about memory running out.
inline void ReportFailure(lua_State* L, int nameUpvalue, const char* what) noexcept {
  const char* name = lua_tostring(L, lua_upvalueindex(nameUpvalue));
  char line[256];
  std::snprintf(line, sizeof line, "host function %s failed: %s", name != nullptr ? name : "?", what);
  try {
    failureLog.load()(line);
  } catch (...) {
  }
}

// Calls the host function held in the upvalue after the `kOwnUpvalues` it was registered with. A C++
// exception must not reach Lua's frames (Lua is C and cannot unwind them; the process would end), so it
// becomes the failure result nil and a reported line. Nor may Lua's memory error jump over the function's
// C++ frames (their destructors would not run): the body runs in a HostCallScope, which lets it go past the
// state's ceiling, and when it did, the memory error is raised here, after its objects are gone.
template <int kOwnUpvalues>
int GuardedCall(lua_State* L) {
  int results = -1;  // -1: the body failed with an exception
  bool overdrawn = false;
  {
    const luarun::HostCallScope host(L);
    try {
      results = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(kOwnUpvalues + 1)))(L);
    } catch (const std::exception& exception) {
      // Reported here: the text belongs to the exception, which ends with its handler.
      ReportFailure(L, kOwnUpvalues + 2, exception.what());
    } catch (...) {
      ReportFailure(L, kOwnUpvalues + 2, "unknown exception");
    }
    overdrawn = host.Overdrawn();
  }
  if (!overdrawn && results >= 0) return results;
  lua_settop(L, 0);  // the function's own frame: its arguments and what it pushed before failing
  if (overdrawn) luarun::RaiseMemoryError(L);
  lua_pushnil(L);
  return 1;
}
}  // namespace detail

// The process's report of host functions that failed with an exception (the platform's trace by default).
inline void SetFailureLog(FailureLog log) {
  detail::failureLog.store(log != nullptr ? log : detail::TraceFailure);
}

// --- tables ---

struct IntegerConstant {
  const char* name;
  lua_Integer value;
};

// Sets the integer constants, then the host functions of `functions` (a list ending in {nullptr, nullptr}) in
// their order, into the table on top of the stack, the global table `name`. Without `upvalue` the functions
// have no upvalues of their own (the hall's tables); with it each gets that integer as upvalue 1. Every
// function is guarded: a C++ exception out of it answers nil and is reported (SetFailureLog) as
// "NAME.FUNCTION".
inline void FillTable(lua_State* L, const char* name, const luaL_Reg* functions,
                      std::initializer_list<IntegerConstant> constants, std::optional<lua_Integer> upvalue) {
  for (const IntegerConstant& constant : constants) {
    lua_pushinteger(L, constant.value);
    lua_setfield(L, -2, constant.name); /* table.name = value */
  }
  for (const luaL_Reg* entry = functions; entry != nullptr && entry->name != nullptr; ++entry) {
    if (upvalue) lua_pushinteger(L, *upvalue); /* the integer as upvalue 1 */
    lua_pushlightuserdata(L, reinterpret_cast<void*>(entry->func));
    lua_pushfstring(L, "%s.%s", name, entry->name);
    if (upvalue) {
      lua_pushcclosure(L, detail::GuardedCall<1>, 1 + detail::kGuardUpvalues);
    } else {
      lua_pushcclosure(L, detail::GuardedCall<0>, detail::kGuardUpvalues);
    }
    lua_setfield(L, -2, entry->name);
  }
}

// Creates the global table `name` and fills it (FillTable). The stack height is restored.
inline void RegisterTable(lua_State* L, const char* name, const luaL_Reg* functions,
                          std::initializer_list<IntegerConstant> constants = {},
                          std::optional<lua_Integer> upvalue = std::nullopt) {
  const StackRestore restore(L);
  lua_newtable(L);
  FillTable(L, name, functions, constants, upvalue);
  lua_setglobal(L, name); /* _G[name] = table */
}

// Adds to the global table `name` (made when there is none), for a table registered in parts.
inline void ExtendTable(lua_State* L, const char* name, const luaL_Reg* functions,
                        std::initializer_list<IntegerConstant> constants = {},
                        std::optional<lua_Integer> upvalue = std::nullopt) {
  const StackRestore restore(L);
  lua_getglobal(L, name); /* _G[name] */
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name); /* _G[name] = the new table, still on the stack */
  }
  FillTable(L, name, functions, constants, upvalue);
}

}  // namespace luabind
