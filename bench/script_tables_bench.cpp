// The cost of a call into the hall's script tables from Lua against the same call of a host function that
// does nothing: what the argument reads, the conversions and the work of the function add to the call itself.
// The same empty function registered through luabind::RegisterTable shows what its exception guard costs.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "hall/script/game_lua.h"
#include "libs/luabind/lua_helpers.h"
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

enum class Callee { kVXGame, kEmpty, kGuardedEmpty };

int Empty(lua_State*) {
  return 0;
}

constexpr luaL_Reg kGuarded[] = {{"Empty", Empty}, {nullptr, nullptr}};

struct LuaLoop {
  lua_State* L = luaL_newstate();
  LuaLoop(const char* loop, Callee callee) {
    luaopen_base(L);
    RegisterVXGame(L, 1);
    lua_register(L, "Empty", Empty);
    luabind::RegisterTable(L, "Guarded", kGuarded);
    const char* const tables[] = {
        "G = VXGame", "G = setmetatable({}, {__index = function() return Empty end})",
        "GuardedEmpty = Guarded.Empty G = setmetatable({}, {__index = function() return GuardedEmpty end})"};
    luaL_dostring(L, tables[static_cast<int>(callee)]);
    luaL_loadstring(L, loop);
    lua_setglobal(L, "run");
  }
  ~LuaLoop() { lua_close(L); }
  void Run() {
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
BENCHMARK(BM_GuardedEmptyHostCall)->Arg(0);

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
                                 {"BM_GuardedEmptyHostCall/0", "BM_EmptyHostCall/0", 0.75}});
}
