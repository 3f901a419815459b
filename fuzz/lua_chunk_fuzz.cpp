// Compiled chunks as the packs bring them: the check and translation to this interpreter's and the 32-bit
// layout, and loading what passes into a script state with a small memory ceiling (never running it: Lua
// 5.1 does not claim to run arbitrary bytecode safely, and the packs' chunks come from the publisher). Input
// that is no chunk is compiled as source first, so that the corpus can hold readable Lua.
#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/chunk_format.h"
#include "libs/luarun/chunk_load.h"

namespace {

constexpr std::size_t kCeiling = 16u << 20;

void CheckAndLoad(std::string_view bytes) {
  const luarun::ChunkResult native = luarun::Translate(bytes);
  const luarun::ChunkResult chunk32 = luarun::Translate(bytes, luarun::kLayout32);
  if (native.ok != chunk32.ok) __builtin_trap();
  if (!native.ok) return;
  // What passes in one layout passes in the other and comes back the same.
  if (luarun::Translate(chunk32.chunk).chunk != native.chunk) __builtin_trap();
  lua_State* L = luarun::NewState({kCeiling, std::chrono::seconds(1)});
  if (L == nullptr) return;
  luarun::LoadBuffer(L, bytes, "fuzz");
  if (luarun::MemoryInUse(L) > kCeiling) __builtin_trap();
  luarun::CloseState(L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (luarun::IsCompiledChunk(bytes)) {
    CheckAndLoad(bytes);
    return 0;
  }
  const luarun::ChunkResult compiled = luarun::Compile(bytes, "=fuzz", luarun::kLayout32);
  if (compiled.ok) CheckAndLoad(compiled.chunk);
  return 0;
}
