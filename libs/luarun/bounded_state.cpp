#include "libs/luarun/bounded_state.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "vx/build_settings.h"

namespace luarun {

using Clock = std::chrono::steady_clock;

// What one state may use and has used. Owned by the state: CloseState frees it after the state.
struct Budget {
  std::size_t used = 0;
  std::size_t limit = 0;
  std::chrono::milliseconds runTime{};
  int depth = 0;      // RunScopes open
  bool made = false;  // the state exists: the host reserve applies from then on
  Clock::time_point deadline;
  bool stopped = false;
  detail::HostCallFlags host;
  bool refuseNext = false;  // the next growth fails: RaiseMemoryError
};

namespace {

// Instructions between two looks at the clock: often enough to stop within a millisecond, rare enough to cost
// nothing measurable.
constexpr int kHookInterval = 1000;

// How far past the ceiling the host's own allocations may go while no script runs (looking up a callback,
// pushing its arguments). A script that fills the ceiling and keeps what it took then meets its memory error
// in its next run, instead of the host's next push ending the process through Lua's panic.
constexpr std::size_t kHostReserve = 1u << 20;

// How far past the ceiling a host function's C++ body may go, so that Lua raises no memory error in its
// middle: enough for any result the host makes of what a script can hold.
constexpr std::size_t kMaxHostOverdraft = std::size_t{64} << 20;

std::size_t LimitNow(const Budget& budget) {
  if (budget.host.hostCall) return budget.limit + std::min(budget.limit, kMaxHostOverdraft);
  return budget.made && budget.depth == 0 ? budget.limit + kHostReserve : budget.limit;
}

// Lua 5.1's allocator contract: a null block has size 0, a zero size frees, and shrinking never fails.
void* Allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  if (newSize == 0) {
    std::free(block);
    budget->used -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize) {
    const std::size_t limit = LimitNow(*budget);
    if (budget->refuseNext || budget->used >= limit || newSize - oldSize > limit - budget->used) {
      budget->refuseNext = false;
      budget->host.overdrawn = budget->host.overdrawn || budget->host.hostCall;
      return nullptr;
    }
  }
  void* resized = std::realloc(block, newSize);
  if (resized == nullptr) return newSize <= oldSize ? block : nullptr;
  budget->used = budget->used - oldSize + newSize;
  if (budget->host.hostCall && budget->used > budget->limit) budget->host.overdrawn = true;
  return resized;
}

int Panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

Budget* BudgetOf(lua_State* L) {
  void* ud = nullptr;
  if (L == nullptr || lua_getallocf(L, &ud) != Allocate) return nullptr;
  return static_cast<Budget*>(ud);
}

void WatchRunTime(lua_State* L, lua_Debug*) {
  Budget* budget = BudgetOf(L);
  const bool overdue = budget->depth > 0 && (budget->stopped || Clock::now() >= budget->deadline);
  if (!overdue) {
    if (lua_gethookcount(L) != kHookInterval) lua_sethook(L, WatchRunTime, LUA_MASKCOUNT, kHookInterval);
    return;
  }
  budget->stopped = true;
  lua_sethook(L, WatchRunTime, LUA_MASKCOUNT, 1);
  luaL_where(L, 0);  // in a hook, level 0 is the script function that was running
  lua_pushfstring(L, "script stopped: it ran for more than %f s",
                  static_cast<lua_Number>(budget->runTime.count()) / 1000);
  lua_concat(L, 2);
  lua_error(L);
}

}  // namespace

Limits DefaultLimits() {
  return {vx::settings::kScriptMemoryLimitBytes, vx::settings::kScriptRunTimeLimit};
}

lua_State* NewState(const Limits& limits) {
  auto* budget = new Budget;
  budget->limit = limits.memoryBytes;
  budget->runTime = limits.runTime;
  lua_State* L = lua_newstate(Allocate, budget);
  if (L == nullptr) {
    delete budget;
    return nullptr;
  }
  budget->made = true;
  lua_atpanic(L, Panic);
  lua_sethook(L, WatchRunTime, LUA_MASKCOUNT, kHookInterval);
  return L;
}

void CloseState(lua_State* L) {
  if (L == nullptr) return;
  Budget* budget = BudgetOf(L);
  lua_close(L);
  delete budget;
}

std::size_t MemoryInUse(lua_State* L) {
  const Budget* budget = BudgetOf(L);
  return budget != nullptr ? budget->used : 0;
}

std::size_t MemoryLimit(lua_State* L) {
  const Budget* budget = BudgetOf(L);
  return budget != nullptr ? budget->limit : vx::settings::kScriptMemoryLimitBytes;
}

RunScope::RunScope(lua_State* L) : budget_(BudgetOf(L)) {
  if (budget_ == nullptr) return;
  hostCall_ = budget_->host.hostCall;
  budget_->host.hostCall = false;
  if (budget_->depth++ > 0) return;
  budget_->stopped = false;
  budget_->deadline = Clock::now() + budget_->runTime;
}

RunScope::~RunScope() {
  if (budget_ == nullptr) return;
  --budget_->depth;
  budget_->host.hostCall = hostCall_;
}

bool RunScope::Stopped() const {
  return budget_ != nullptr && budget_->stopped;
}

namespace detail {
HostCallFlags* HostCallFlagsOf(lua_State* L) {
  Budget* budget = BudgetOf(L);
  return budget != nullptr ? &budget->host : nullptr;
}
}  // namespace detail

bool HostCanTake(lua_State* L, std::size_t bytes) {
  Budget* budget = BudgetOf(L);
  if (budget == nullptr) return true;
  const std::size_t limit = LimitNow(*budget);
  if (budget->used <= limit && bytes <= limit - budget->used) return true;
  budget->host.overdrawn = budget->host.overdrawn || budget->host.hostCall;
  return false;
}

void RaiseMemoryError(lua_State* L) {
  if (Budget* budget = BudgetOf(L)) budget->refuseNext = true;
  lua_newuserdata(L, 0);  // refused: Lua raises its memory error from here
  // A state of another allocator: Lua's message, as a run-time error.
  lua_pushliteral(L, "not enough memory");
  lua_error(L);
  std::abort();  // lua_error does not return
}

PauseScope::PauseScope(lua_State* L) : budget_(BudgetOf(L)), start_(Clock::now()) {}

PauseScope::~PauseScope() {
  if (budget_ != nullptr && budget_->depth > 0) budget_->deadline += Clock::now() - start_;
}

}  // namespace luarun
