// Test helpers: chunks made by the standalone 32-bit compiler (luac5.1 of the i386 package), and running a
// chunk in a state with the standard libraries.
#pragma once

#include <lua.hpp>

#include <filesystem>
#include <string>

#include "libs/luarun/chunk_format.h"
#include "libs/luarun/chunk_load.h"
#include "platform/shell.h"
#include "platform/test_folder.h"

namespace luarun::testing {

// The chunk luac5.1 writes for `source` saved as `fileName` (so named "@fileName"), stripped of debug
// information when asked; empty when it fails.
inline std::string StandaloneCompile(const std::string& source, const std::string& fileName = "t.lua",
                                     bool strip = false) {
  platform::testing::TempFolder folder;
  folder.Write(fileName, source);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());  // luac names the chunk by the path it is given
  std::vector<std::string> arguments = {"-o", "out.luac", fileName};
  if (strip) arguments.insert(arguments.begin(), "-s");
  const int status = platform::SpawnAndWait(VX_LUAC_PROGRAM, arguments);
  std::filesystem::current_path(previous);
  return status == 0 ? platform::testing::TempFolder::Read(folder.path() / "out.luac") : std::string();
}

// Loads the bytes through LoadBuffer into a state with the standard libraries and runs them: the first
// result as text, or "error: " and the message.
inline std::string RunChunk(const std::string& bytes) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string result;
  if (LoadBuffer(L, bytes, "chunk") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
    const char* text = lua_tostring(L, -1);
    result = text != nullptr ? text : "<nil>";
  } else {
    result = std::string("error: ") + lua_tostring(L, -1);
  }
  lua_close(L);
  return result;
}

}  // namespace luarun::testing
