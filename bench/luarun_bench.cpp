// What the limits and the chunk check cost. A script loop in a state with the run-time hook and the memory
// ceiling against the same loop in a plain state; loading a 32-bit chunk (checked and translated) and a
// native one (checked) against Lua loading the native chunk unchecked.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/chunk_load.h"
#include "ratio_main.h"

namespace {

constexpr char kLoop[] =
    "local t, n = {}, 0\n"
    "for i = 1, 200000 do n = n + i % 7; if i % 1000 == 0 then t[#t + 1] = tostring(n) end end\n"
    "return n";

void RunLoop(benchmark::State& state, lua_State* L) {
  luaL_openlibs(L);
  luaL_loadstring(L, kLoop);
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    luarun::RunScope scope(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_pcall(L, 0, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_settop(L, 0);
  }
}

void BM_ScriptLoopInABoundedState(benchmark::State& state) {
  lua_State* L = luarun::NewState();
  RunLoop(state, L);
  luarun::CloseState(L);
}

// The anchor: a plain state, no hook, no ceiling.
void BM_ScriptLoopInAPlainState(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  RunLoop(state, L);
  lua_close(L);
}

// A hall script's worth of code: functions, tables of texts and numbers.
std::string LargeSource() {
  std::string source;
  for (int k = 0; k < 400; ++k) {
    const std::string n = std::to_string(k);
    source += "function Handler" + n + "(self, a, b) local t = { name = 'item " + n + "', x = " + n +
              ".5 } if a > b then return t.name .. a else return function() return t.x + b end end end\n";
  }
  return source;
}

const std::string& Chunk(const luarun::ChunkLayout& layout) {
  static const std::string native = luarun::Compile(LargeSource(), "@hall.lua").chunk;
  static const std::string chunk32 = luarun::Compile(LargeSource(), "@hall.lua", luarun::kLayout32).chunk;
  return layout == luarun::kLayout32 ? chunk32 : native;
}

template <bool kThirtyTwo>
void BM_LoadCheckedChunk(benchmark::State& state) {
  const std::string& chunk = Chunk(kThirtyTwo ? luarun::kLayout32 : luarun::NativeLayout());
  lua_State* L = luarun::NewState();
  for (auto _ : state) {
    if (luarun::LoadBuffer(L, chunk, "hall") != 0) state.SkipWithError("did not load");
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
  luarun::CloseState(L);
}

// The anchor: Lua loading the native chunk unchecked.
void BM_LoadUncheckedNativeChunk(benchmark::State& state) {
  const std::string& chunk = Chunk(luarun::NativeLayout());
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "hall") != 0) state.SkipWithError("did not load");
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
  lua_close(L);
}

BENCHMARK(BM_ScriptLoopInABoundedState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoopInAPlainState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCheckedChunk<false>)->Name("BM_LoadCheckedNativeChunk");
BENCHMARK(BM_LoadCheckedChunk<true>)->Name("BM_LoadChecked32BitChunk");
BENCHMARK(BM_LoadUncheckedNativeChunk);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"BM_ScriptLoopInABoundedState", "BM_ScriptLoopInAPlainState", 0.9},
                                 {"BM_LoadCheckedNativeChunk", "BM_LoadUncheckedNativeChunk", 0.6},
                                 {"BM_LoadChecked32BitChunk", "BM_LoadUncheckedNativeChunk", 0.5}});
}
