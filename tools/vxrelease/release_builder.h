// Makes an update folder (what the update server serves) from an installation:
//   ver.lua      [vers] one line per pack: its key and the version of the pack folder's game.ini
//   verser.ini   [vers] one line per loose file: its key (Windows name, '\' separators) and a version that
//                changes whenever the published bytes change
//   P/Q/Q.vxp, game/A/B/E/E.vxp   the packs, by their URL paths
//   everything else by its key with '/' separators; programs and libraries signed with the publisher key.
// The installation's updater and download library are published under the names of a self-update
// (update1.exe, HttpKernel1.dll); the updater's own records and leftovers are not published.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vxrelease {

struct Progress {
  std::size_t filesDone = 0;
  std::size_t filesTotal = 0;
  std::uintmax_t bytesDone = 0;
  std::uintmax_t bytesTotal = 0;
};

struct ReleaseResult {
  bool ok = false;
  std::string error;  // why not, when not ok
  std::size_t packs = 0;
  std::size_t files = 0;
};

// `progress` is called after each published file.
ReleaseResult BuildRelease(const std::filesystem::path& installation, const std::filesystem::path& output,
                           const std::filesystem::path& secretKeyFile,
                           const std::function<void(const Progress&)>& progress = {});

// The Windows name a file of this system is published under ("Update" -> "Update.exe", "x.so" -> "x.dll").
std::string PublishedName(const std::filesystem::path& file);

}  // namespace vxrelease
