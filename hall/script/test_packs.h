// Test fixtures for the script host: Lua chunks compiled the way vxpack compiles them, and packs written with
// the pack fixtures of hall/res.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "hall/res/test_pack.h"
#include "libs/luarun/chunk_compile.h"

namespace script_testing {

// The Lua 5.1 binary chunk of `source`, or the source itself when it does not compile (so that a test can put
// a broken script into a pack).
inline std::string CompileChunk(const std::string& source) {
  luarun::ChunkResult compiled = luarun::Compile(source, "chunk");
  return compiled.ok ? std::move(compiled.chunk) : source;
}

}  // namespace script_testing
