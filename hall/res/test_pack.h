// Test fixtures: Lua sources compiled to chunks and put into a pack, as the pack tool builds `login.vxp`.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hall/res/pack_writer.h"
#include "libs/luarun/chunk_compile.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vxtest {

// The chunk of a UTF-8 Lua source whose texts are turned into the ANSI code page first, in this
// interpreter's layout or another; empty when it does not compile.
inline std::vector<std::uint8_t> CompileLua(std::string_view utf8Source,
                                            const luarun::ChunkLayout& layout = luarun::NativeLayout()) {
  const luarun::ChunkResult compiled = luarun::Compile(platform::Utf8ToAnsi(utf8Source), "res", layout);
  return compiled.ok ? std::vector<std::uint8_t>(compiled.chunk.begin(), compiled.chunk.end())
                     : std::vector<std::uint8_t>();
}

// Entries are (name, Lua source); names ending in ".luac" are compiled, others stored as they are.
using PackSources = std::vector<std::pair<std::string, std::string>>;

inline CVXPackWriter PackOf(const PackSources& entries) {
  CVXPackWriter writer;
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
