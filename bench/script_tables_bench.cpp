// The cost of a call into the hall's script tables from Lua against the same call of a host function that
// does nothing: what the argument reads, the conversions and the work of the function add to the call itself.
// The same empty function registered through luabind::RegisterTable shows what its guard costs, on a plain
// state and on a state with a memory ceiling as the hall's (where the guard opens its HostCallScope).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <optional>

#include "hall/script/game_lua.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "ratio_main.h"

namespace {

constexpr int kCalls = 100;

// Lua loops of kCalls calls of one function, the host's or the empty one in its place.
constexpr const char* kLoops[] = {
    "for i = 1, 100 do G.GetAppPath() end",
    "for i = 1, 100 do G.GetMD5('hello, hall') end",
    "for i = 1, 100 do G.LocalPlayer() end",
    "local d1, d2 = {2013, 1, 0, 2, 0, 0, 0, 0}, {2013, 1, 0, 1, 0, 0, 0, 0}\n"
    "for i = 1, 100 do G.GetTimeValue(d1, d2) end",
};

enum class Callee { kVXGame, kEmpty, kGuardedEmpty, kGuardedEmptyBounded };

int Empty(lua_State*) {
  return 0;
}

constexpr luaL_Reg kGuarded[] = {{"Empty", Empty}, {nullptr, nullptr}};

struct LuaLoop {
  // The bounded form is the hall's: a state with a memory ceiling, scripts run inside a RunScope.
  const bool bounded;
  lua_State* L;
  LuaLoop(const char* loop, Callee callee)
      : bounded(callee == Callee::kGuardedEmptyBounded), L(bounded ? luarun::NewState() : luaL_newstate()) {
    luaopen_base(L);
    RegisterVXGame(L, 1);
    lua_register(L, "Empty", Empty);
    luabind::RegisterTable(L, "Guarded", kGuarded);
    const char* const tables[] = {
        "G = VXGame", "G = setmetatable({}, {__index = function() return Empty end})",
        "GuardedEmpty = Guarded.Empty G = setmetatable({}, {__index = function() return GuardedEmpty end})"};
    luaL_dostring(L, tables[std::min(static_cast<int>(callee), 2)]);
    luaL_loadstring(L, loop);
    lua_setglobal(L, "run");
  }
  ~LuaLoop() { luarun::CloseState(L); }
  void Run() {
    const std::optional<luarun::RunScope> scope =
        bounded ? std::make_optional<luarun::RunScope>(L) : std::nullopt;
    lua_getglobal(L, "run");
    lua_pcall(L, 0, 0, 0);
  }
};

void Measure(benchmark::State& state, Callee callee) {
  LuaLoop lua(kLoops[state.range(0)], callee);
  for (auto _ : state) lua.Run();
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_VXGameCallFromLua(benchmark::State& state) {
  Measure(state, Callee::kVXGame);
}

void BM_EmptyHostCall(benchmark::State& state) {
  Measure(state, Callee::kEmpty);
}

void BM_GuardedEmptyHostCall(benchmark::State& state) {
  Measure(state, Callee::kGuardedEmpty);
}

BENCHMARK(BM_VXGameCallFromLua)->DenseRange(0, 3);
BENCHMARK(BM_EmptyHostCall)->DenseRange(0, 3);
void BM_GuardedEmptyHostCallBounded(benchmark::State& state) {
  Measure(state, Callee::kGuardedEmptyBounded);
}

BENCHMARK(BM_GuardedEmptyHostCall)->Arg(0);
BENCHMARK(BM_GuardedEmptyHostCallBounded)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  const platform::testing::TempFolder folder;
  platform::SetAppFolder(folder.path());
  // GetAppPath converts the folder to the code page, GetMD5 digests 11 bytes, LocalPlayer builds a table of
  // 38 fields, GetTimeValue makes two calendar conversions of date tables.
  return vxbench::RunWithRatios(argc, argv,
                                {{"BM_VXGameCallFromLua/0", "BM_EmptyHostCall/0", 0.05},
                                 {"BM_VXGameCallFromLua/1", "BM_EmptyHostCall/1", 0.1},
                                 {"BM_VXGameCallFromLua/2", "BM_EmptyHostCall/2", 0.01},
                                 {"BM_VXGameCallFromLua/3", "BM_EmptyHostCall/3", 0.005},
                                 {"BM_GuardedEmptyHostCall/0", "BM_EmptyHostCall/0", 0.75},
                                 {"BM_GuardedEmptyHostCallBounded/0", "BM_EmptyHostCall/0", 0.75}});
}
