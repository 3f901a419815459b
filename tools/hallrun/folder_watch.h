// What hallrun reloads on: files changing below the application folder, seen through inotify on every
// folder of it (folders made later are watched as they appear). The files the hall writes itself (log.txt,
// the stores, screenshots) are not changes of the scripts.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <span>
#include <string>

class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& root);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }
  // True once, when files changed and then stayed as they are for `quiet` (an editor's save or a pack
  // build is several writes). Changes to `ownWrites`, the files the scripts wrote since the last call, are
  // not changes: a script that writes a file at its start would otherwise reload itself for ever. Never
  // blocks.
  bool Settled(std::chrono::milliseconds quiet = kQuiet,
               std::span<const std::filesystem::path> ownWrites = {});
  static constexpr std::chrono::milliseconds kQuiet{250};
  // The name of the last file that changed, relative to the root.
  const std::string& LastChange() const { return lastChange_; }

 private:
  void WatchTree(const std::filesystem::path& folder, bool announce);
  void Note(const std::filesystem::path& path);
  void Drain(std::span<const std::filesystem::path> ownWrites);

  std::filesystem::path root_;
  int fd_ = -1;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  bool pending_ = false;
  std::chrono::steady_clock::time_point lastEvent_;
  std::string lastChange_;
};

// Whether a file below the application folder is one the hall writes itself, not one of the scripts'.
bool WrittenByTheHall(const std::filesystem::path& relative);

// The script errors in a stretch of the engine log: each "Lua error return function ：" or "cannot load
// script" entry with the lines that follow it up to the next entry, without the time and level.
std::string LastScriptError(std::string_view logText);
