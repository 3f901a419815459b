// Script states with limits, so that no script or chunk can take the machine's memory or hang the program:
//   - memory: every allocation of the state counts against a ceiling; past it Lua gets no memory and raises
//     its memory error ("not enough memory") in the script that asked, which the host's protected call
//     catches like any other script error; between runs the host's own pushes may use a small reserve past
//     the ceiling, so that a script that keeps all it took cannot make them fail;
//     a host function's C++ body may go past the ceiling by an overdraft (HostCallScope), so that Lua never
//     raises in its middle; the memory error comes once the body is done;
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
  bool hostCall_ = false;  // what it found: script code a host function runs has the plain ceiling
};

// A host function's C++ body runs while this lives (luabind's guard opens one around every host function).
// Lua's memory error jumps over C++ frames and skips their destructors, so allocations past the ceiling are
// granted meanwhile, up to an overdraft (the ceiling or 64 MiB, the smaller); once the body is done and its
// objects are gone, Overdrawn() tells that the state went past its ceiling, and the guard raises the memory
// error (RaiseMemoryError). Scopes nest; a RunScope inside (script code the host function runs) has the
// plain ceiling again. A Lua error raised out of the body skips the end of the scope: the overdraft then
// lasts until the RunScope around the script that called the function ends. Nothing for other states.
namespace detail {
// What the allocator and the scopes share of a host call (inline: the guard runs around every host call).
struct HostCallFlags {
  bool hostCall = false;   // a host function's C++ body runs: the overdraft applies
  bool overdrawn = false;  // past the ceiling since the innermost HostCallScope began
};
// The state's flags; null for a state not made by NewState.
HostCallFlags* HostCallFlagsOf(lua_State* L);
}  // namespace detail

class HostCallScope {
 public:
  explicit HostCallScope(lua_State* L) : flags_(detail::HostCallFlagsOf(L)) {
    if (flags_ == nullptr) return;
    saved_ = *flags_;
    *flags_ = {true, false};
  }
  ~HostCallScope() {
    if (flags_ == nullptr) return;
    // An outer host call is overdrawn too by what its inner one took.
    *flags_ = {saved_.hostCall, saved_.overdrawn || (saved_.hostCall && flags_->overdrawn)};
  }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

  // The state went past its ceiling while this lived (or a HostCanTake said no).
  bool Overdrawn() const { return flags_ != nullptr && flags_->overdrawn; }

 private:
  detail::HostCallFlags* flags_;
  detail::HostCallFlags saved_;
};

// Whether `bytes` more fit in what the state may take now (inside a HostCallScope, up to its overdraft).
// When they do not inside one, the scope counts as overdrawn: for results whose size a script decides (a
// long text), asked before Lua is, so that Lua does not raise in the middle of the host function.
bool HostCanTake(lua_State* L, std::size_t bytes);

// Raises Lua's memory error in `L` (LUA_ERRMEM, "not enough memory"): for a host function's guard whose
// body went past the ceiling, once no C++ object of the body is alive. The error jumps over the caller.
[[noreturn]] void RaiseMemoryError(lua_State* L);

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
