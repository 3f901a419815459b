/*
 * Compiles Lua source by loading it into a temporary bounded state and dumping the resulting
 * function without running it; Translate then rewrites the dump when another layout is wanted.
 * Input that is already a chunk goes through Translate alone.
 */
#include "libs/luarun/chunk_compile.h"

#include <lua.hpp>

#include <memory>

#include "libs/luarun/bounded_state.h"

namespace luarun {
namespace {

struct StateCloser {
  void operator()(lua_State* state) const { CloseState(state); }
};

// lua_dump calls this for each piece in turn; a nonzero return would end the dump.
int AppendChunk(lua_State*, const void* data, std::size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return 0;
}

}  // namespace

ChunkResult Compile(std::string_view source, const std::string& chunkName, const ChunkLayout& layout) {
  ChunkResult result;
  std::unique_ptr<lua_State, StateCloser> state(NewState());  // no source may take the machine's memory
  if (!state) {
    result.error = "out of memory";
    return result;
  }
  lua_State* L = state.get();
  // A file that is compiled already is only checked and written in the layout asked for.
  if (IsCompiledChunk(source)) return Translate(source, layout);
  if (source.starts_with('#')) {
    const std::size_t newline = source.find('\n');
    source = newline == std::string_view::npos ? std::string_view() : source.substr(newline);
  }
  if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
    // The state owns this text, so it is copied into the result before the state closes.
    const char* message = lua_tostring(L, -1);
    result.error = message != nullptr ? message : "cannot compile";
    return result;
  }
  std::string native;
  if (lua_dump(L, AppendChunk, &native) != 0) {
    result.error = "cannot write the compiled chunk";
    return result;
  }
  if (layout == NativeLayout()) {
    result.ok = true;
    result.chunk = std::move(native);
    return result;
  }
  return Translate(native, layout);
}

}  // namespace luarun
