// Test fixtures: Lua sources compiled to chunks and put into a pack, as the pack tool builds `login.vxp`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hall/res/pack_writer.h"
#include "libs/luarun/chunk_compile.h"
#include "platform/paths.h"
#include "platform/test_folder.h"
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
