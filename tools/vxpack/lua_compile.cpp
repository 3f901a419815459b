/*
 * Compiles Lua source in a short-lived interpreter state and gathers the dumped chunk in the
 * caller's vector. The source is loaded but not run; lua_dump then feeds it to AppendChunk, and
 * the unique_ptr closes the state on every return.
 */
#include "tools/vxpack/lua_compile.h"

#include <memory>

#include <lua.hpp>

namespace vxpack {
namespace {

struct StateCloser {
  void operator()(lua_State* state) const { lua_close(state); }
};

// lua_dump may deliver the chunk in several pieces, so each one is appended. Returning 0 lets it
// go on; another value would stop the dump.
int AppendChunk(lua_State*, const void* data, std::size_t size, void* out) {
  auto* chunk = static_cast<std::vector<std::uint8_t>*>(out);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  chunk->insert(chunk->end(), bytes, bytes + size);
  return 0;
}

}  // namespace

bool CompileLua(std::string_view source, const std::string& chunkName, std::vector<std::uint8_t>& chunk,
                std::string& error) {
  chunk.clear();
  std::unique_ptr<lua_State, StateCloser> state(luaL_newstate());
  if (!state) {
    error = "out of memory";
    return false;
  }
  lua_State* L = state.get();
  // Like luac, a first line starting with '#' is skipped; its newline stays so that line numbers hold.
  if (source.starts_with('#')) {
    const std::size_t newline = source.find('\n');
    // A source that is one '#' line without a newline becomes empty, which still compiles.
    source = newline == std::string_view::npos ? std::string_view() : source.substr(newline);
  }
  if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
    const char* message = lua_tostring(L, -1);
    error = message != nullptr ? message : "cannot compile";
    return false;
  }
  if (lua_dump(L, AppendChunk, &chunk) != 0) {
    error = "cannot write the compiled chunk";
    return false;
  }
  return true;
}

}  // namespace vxpack
