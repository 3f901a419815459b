// Test fixtures: Lua sources compiled to chunks and put into a pack, as the pack tool builds `login.vxp`.
#pragma once

#include <unistd.h>
#include <lua.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hall/res/pack_writer.h"
#include "platform/paths.h"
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

// A fresh application folder of the test's own, removed again at the end.
class TempAppFolder {
 public:
  explicit TempAppFolder(std::string_view tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (std::string(tag) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
    platform::SetAppFolder(path_);
  }
  ~TempAppFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempAppFolder(const TempAppFolder&) = delete;
  TempAppFolder& operator=(const TempAppFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::u16string Wide(std::string_view relative = {}) const {
    return platform::Utf8ToWide((path_ / relative).string());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vxtest
