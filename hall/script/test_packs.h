// Test fixtures for the script host: Lua chunks compiled the way vxpack compiles them, and packs written with
// the pack fixtures of hall/res.
#pragma once

#include <lua.hpp>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "hall/res/test_pack.h"

namespace script_testing {

// The Lua 5.1 binary chunk of `source`, or the source itself when it does not compile (so that a test can put
// a broken script into a pack).
inline std::string CompileChunk(const std::string& source) {
  lua_State* L = luaL_newstate();
  std::string chunk;
  if (luaL_loadbuffer(L, source.data(), source.size(), "chunk") == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* bytes, std::size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
          return 0;
        },
        &chunk);
  } else {
    chunk = source;
  }
  lua_close(L);
  return chunk;
}

}  // namespace script_testing
