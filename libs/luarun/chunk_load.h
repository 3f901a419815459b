// Loading chunks from outside (packs, files, scripts) into a script state. Source text is compiled as usual;
// a compiled chunk is checked first (see chunk_format.h) and, when it was compiled for 32 bits, translated to
// this interpreter's layout, so that packs made for the 32-bit client load here too. Lua never sees the
// bytes of a chunk that does not pass.
#pragma once

#include <filesystem>
#include <string_view>

struct lua_State;

namespace luarun {

// Like luaL_loadbuffer: 0 with the chunk's function pushed, or Lua's error status (LUA_ERRSYNTAX,
// LUA_ERRMEM) with a message pushed; for a compiled chunk that does not pass, "NAME: bad compiled chunk:
// WHY" (a chunk of another layout says which layout it has).
int LoadBuffer(lua_State* L, std::string_view bytes, const char* chunkName);

// Like luaL_loadfile, for regular files only (a device or named pipe is refused at once, never waited on):
// the chunk is named "@" and the path, and a first line starting with '#' is skipped. A file that cannot
// be read gives LUA_ERRFILE with "cannot read PATH: WHY".
int LoadFile(lua_State* L, const std::filesystem::path& path);

enum class RunOutcome {
  kRan,
  kNotLoaded,  // the load failed
  kFailed,     // the chunk raised an error
  kStopped,    // the chunk ran out of memory or out of time (a limit of the state)
};

// Given the status of a load that left the chunk (or its message) on top: runs the chunk protected, with
// no arguments and any number of results, inside a RunScope. Anything but kRan leaves the message on top.
RunOutcome RunLoaded(lua_State* L, int loadStatus);

}  // namespace luarun
