/*
 * Brings outside bytes onto the Lua stack as a function. LoadFile reads the file, drops a leading
 * '#' line and passes the rest to LoadBuffer, which gives source straight to Lua but checks or
 * translates a compiled chunk first. RunLoaded takes the status either one returns and calls what
 * it pushed.
 */
#include "libs/luarun/chunk_load.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_format.h"
#include "platform/regular_file.h"

namespace luarun {

int LoadBuffer(lua_State* L, std::string_view bytes, const char* chunkName) {
  if (!IsCompiledChunk(bytes)) return luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName);
  std::string error;
  // Outlives the branch below, because bytes may end up viewing translated.chunk until the last
  // call.
  ChunkResult translated;
  if (ReadLayout(bytes) == NativeLayout()) {
    Check(bytes, error);
  } else {
    translated = Translate(bytes);
    if (translated.ok) bytes = translated.chunk;
    error = translated.error;
  }
  if (!error.empty()) {
    std::string_view name = chunkName != nullptr ? chunkName : "?";
    if (name.starts_with('@') || name.starts_with('=')) name.remove_prefix(1);
    lua_pushfstring(L, "%s: bad compiled chunk: %s", std::string(name).c_str(), error.c_str());
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName);
}

int LoadFile(lua_State* L, const std::filesystem::path& path) {
  std::string bytes, problem;
  if (!platform::ReadRegularFile(path, bytes, MemoryLimit(L), &problem)) {
    lua_pushfstring(L, "cannot read %s: %s", path.c_str(), problem.c_str());
    return LUA_ERRFILE;
  }
  std::string_view chunk = bytes;
  if (chunk.starts_with('#')) {  // a "#!" line; before source text its line feed stays, so that lines hold
    const std::size_t newline = chunk.find('\n');
    chunk.remove_prefix(newline == std::string_view::npos ? chunk.size() : newline);
    // The view now starts at the line feed, so the test looks one past it; min keeps substr in
    // range when nothing is left.
    if (IsCompiledChunk(chunk.substr(std::min<std::size_t>(1, chunk.size())))) chunk.remove_prefix(1);
  }
  return LoadBuffer(L, chunk, ("@" + path.string()).c_str());
}

RunOutcome RunLoaded(lua_State* L, int loadStatus) {
  if (loadStatus != 0) return RunOutcome::kNotLoaded;
  RunScope scope(L);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status == 0) return RunOutcome::kRan;
  // An error counts as kStopped once the scope reports a stop, whatever status Lua gave.
  return status == LUA_ERRMEM || scope.Stopped() ? RunOutcome::kStopped : RunOutcome::kFailed;
}

}  // namespace luarun
