// Script states with limits, so that no script or chunk can take the machine's memory or hang the program:
//   - memory: every allocation of the state counts against a ceiling; past it Lua gets no memory and raises
//     its memory error ("not enough memory") in the script that asked, which the host's protected call
//     catches like any other script error; between runs the host's own pushes may use a small reserve past
//     the ceiling, so that a script that keeps all it took cannot make them fail;
//   - run time: while the host runs script code (a RunScope), a count hook looks at a monotonic clock every
//     few thousand instructions and stops the script with an error once it has run longer than the limit.
//     Time the host spends blocked on the script's behalf (a PauseScope: waiting for a program, sleeping)
//     does not count. Once stopped, every further instruction of that run raises the error again, so that a
//     script's own pcall cannot swallow it and carry on.
// Both limits are build settings (VX_SCRIPT_MEMORY_LIMIT_MB, VX_SCRIPT_TIME_LIMIT_S); tests give smaller
// ones.
#pragma once

#include <chrono>
#include <cstddef>

struct lua_State;

namespace luarun {

struct Limits {
  std::size_t memoryBytes;
  std::chrono::milliseconds runTime;
};

// The limits of this build.
Limits DefaultLimits();

// A plain state (no library opened) with these limits and Lua's panic handler; null when even an empty
// state does not fit.
lua_State* NewState(const Limits& limits = DefaultLimits());
// Closes any state, one of NewState's or not.
void CloseState(lua_State* L);

// Bytes the state holds now (0 for a state not made by NewState).
std::size_t MemoryInUse(lua_State* L);
// The state's ceiling (this build's for a state not made by NewState).
std::size_t MemoryLimit(lua_State* L);

// The host runs script code of `L` while this lives. Scopes nest: the outermost one starts the clock, and
// inner ones (a script that makes the host run another chunk) share its limit. Nothing for other states.
// Only protected calls may run inside one, and no Lua error may be raised past it: Lua's errors jump over
// C++ frames, and a scope whose end is skipped would leave the state's runs limited from then on.
class RunScope {
 public:
  explicit RunScope(lua_State* L);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  // True once the run was stopped for running too long.
  bool Stopped() const;

 private:
  struct Budget* budget_;
};

// A host function of `L` that blocks (waits for a program, sleeps) wraps its wait in this: the time it lasts
// is added to the run's limit.
class PauseScope {
 public:
  explicit PauseScope(lua_State* L);
  ~PauseScope();
  PauseScope(const PauseScope&) = delete;
  PauseScope& operator=(const PauseScope&) = delete;

 private:
  struct Budget* budget_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace luarun
