// The script runner's command line and its offline player file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall/core/app.h"
#include "hall/core/player.h"

struct RunnerOptions {
  bool headless = false;
  bool standardLibraries = false;
  bool reload = true;                  // reload the scripts when a file below the folder changes
  std::optional<std::uint64_t> ticks;  // none: until the scripts quit or the window closes
  std::optional<std::chrono::milliseconds> timeLimit;  // none: the build's run-time limit of a script
  std::optional<std::size_t> memoryLimit;              // none: the build's memory ceiling of the state
  std::filesystem::path playerFile;
  std::optional<ServerEndpoint> hall;
  std::optional<ServerEndpoint> picture;
  std::filesystem::path appFolder;
};

inline constexpr char kRunnerUsage[] =
    "usage: hallrun [--headless] [--ticks N] [--player FILE] [--hall HOST:PORT] [--picture HOST:PORT] "
    "[--stdlib] [--no-reload] [--time-limit SECONDS] [--memory-limit MIB] APPFOLDER\n"
    "       hallrun --help | --version\n";

// The options of the arguments after the program name; an error message instead when they are unusable.
std::optional<RunnerOptions> ParseRunnerOptions(const std::vector<std::string_view>& arguments,
                                                std::string& error);

// The player of a hallrun session without a player file.
void SetDefaultPlayer(CVXPlayer& player);
// Reads a player file (see README.md) over the player record: "Key = value" lines with the keys of the
// scripts' player table, texts in UTF-8, '#' comments. False, with the line's message, for a line it cannot
// use.
bool LoadPlayerFile(const std::filesystem::path& file, CVXPlayer& player, std::string& error);
