// Test fixtures: Lua sources compiled to chunks and put into a pack, as the pack tool builds `login.vxp`.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hall/res/pack_writer.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
#include "platform/text.h"

namespace vxtest {

// The chunk of a UTF-8 Lua source whose texts are turned into the ANSI code page first; empty when it does
// not compile.
inline std::vector<std::uint8_t> CompileLua(std::string_view utf8Source) {
  const std::string source = platform::Utf8ToAnsi(utf8Source);
  std::vector<std::uint8_t> chunk;
  lua_State* state = luaL_newstate();
  if (luaL_loadbuffer(state, source.data(), source.size(), "res") == 0) {
    lua_dump(
        state,
        [](lua_State*, const void* bytes, std::size_t size, void* out) {
          auto* target = static_cast<std::vector<std::uint8_t>*>(out);
          target->insert(target->end(), static_cast<const std::uint8_t*>(bytes),
                         static_cast<const std::uint8_t*>(bytes) + size);
          return 0;
        },
        &chunk);
  }
  lua_close(state);
  return chunk;
}

// Entries are (name, Lua source); names ending in ".luac" are compiled, others stored as they are.
using PackSources = std::vector<std::pair<std::string, std::string>>;

inline res::PackWriter PackOf(const PackSources& entries) {
  res::PackWriter writer;
  for (const auto& [name, content] : entries) {
    if (name.ends_with(".luac")) {
      writer.Add(name, CompileLua(content));
    } else {
      writer.Add(name, std::string_view(content));
    }
  }
  return writer;
}

inline std::vector<std::uint8_t> BuildPack(const PackSources& entries) {
  return PackOf(entries).Build();
}

inline bool WritePack(const std::filesystem::path& path, const PackSources& entries) {
  return PackOf(entries).Write(path);
}

// Writes a pack of (name, bytes) entries stored as they are, making its folder; false when the writer refuses
// an entry or the file cannot be written.
inline bool WriteStoredPack(const std::filesystem::path& path,
                            std::initializer_list<std::pair<std::string, std::string>> entries) {
  res::PackWriter writer;
  for (const auto& [name, bytes] : entries) {
    if (!writer.Add(name, std::string_view(bytes))) return false;
  }
  std::filesystem::create_directories(path.parent_path());
  return writer.Write(path);
}

// A temporary folder of the test's own that is the application folder while the test runs.
class TempAppFolder : public platform::testing::TempFolder {
 public:
  TempAppFolder() { platform::SetAppFolder(path()); }

  std::u16string Wide(std::string_view relative = {}) const {
    return platform::Utf8ToWide((path() / relative).string());
  }
};

}  // namespace vxtest
