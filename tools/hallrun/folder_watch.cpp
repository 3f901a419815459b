/*
 * Turns inotify events below a root folder into one answer, whether the scripts changed and have
 * been quiet since, and picks the last script error out of log text. The constructor watches the
 * existing tree; after that nothing happens until Settled is called, which drains the queued
 * events, lets Note record those that count, and then tests the time since the latest one. The
 * descriptor map, the pending flag and the last event's time carry the state between calls.
 */
#include "tools/hallrun/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr std::size_t kMaxFolders = 4096;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "yyyy-mm-dd hh:mm:ss.mmm [level] " at the start of a log line.
bool IsEntryStart(std::string_view line) {
  // Index 23 is the space after the milliseconds: in "2026-12-22 10:00:01.000 [critical]" the time
  // fills 11 to 22. The length test comes first because the others index without a check.
  return line.size() > 24 && std::isdigit(static_cast<unsigned char>(line[0])) && line[4] == '-' &&
         line[7] == '-' && line[10] == ' ' && line[13] == ':' && line[23] == ' ';
}

}  // namespace

bool WrittenByTheHall(const std::filesystem::path& relative) {
  const std::string name = Lower(relative.generic_string());
  if (name.empty()) return true;
  if (name == "log.txt" || name.ends_with(".db") || name.starts_with("screen/")) return true;
  const std::string file = Lower(relative.filename().string());
  // editors' temporary and backup files
  return file.starts_with(".") || file.ends_with("~") || file.ends_with(".swp") || file.ends_with(".tmp");
}

std::string LastScriptError(std::string_view text) {
  constexpr std::string_view kMarkers[] = {"Lua error return function ：", "cannot load script: "};
  std::string found;
  bool inside = false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (IsEntryStart(line)) {
      inside = false;
      const std::string_view entry =
          line.substr(line.find("] ") != std::string_view::npos ? line.find("] ") + 2 : 0);
      for (std::string_view marker : kMarkers) {
        if (entry.starts_with(marker)) {
          // A later entry replaces an earlier one, so the last error wins. The Lua marker is cut
          // off, while "cannot load script: " stays as part of the message.
          found = std::string(marker == kMarkers[0] ? entry.substr(marker.size()) : entry);
          inside = true;
        }
      }
    } else if (inside) {
      found += '\n';
      found += line;
    }
  }
  return found;
}

FolderWatch::FolderWatch(const std::filesystem::path& root) : root_(root) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) WatchTree(root_, false);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::WatchTree(const std::filesystem::path& folder, bool announce) {
  std::error_code error;
  if (folders_.size() >= kMaxFolders || !std::filesystem::is_directory(folder, error)) return;
  // The watch is set before the folder is listed, so a file arriving in between is caught by one
  // or the other; noting it twice does no harm.
  const int watch = inotify_add_watch(fd_, folder.c_str(), kEvents);
  if (watch < 0) return;
  folders_[watch] = folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // Linked folders are not entered, which keeps a link to a parent from recursing without end.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      WatchTree(entry.path(), announce);
    } else if (announce) {
      // Written into a new folder before its watch began: a change all the same.
      Note(entry.path());
    }
  }
}

void FolderWatch::Note(const std::filesystem::path& path) {
  const std::filesystem::path relative = path.lexically_relative(root_);
  if (WrittenByTheHall(relative)) return;
  pending_ = true;
  lastEvent_ = std::chrono::steady_clock::now();
  lastChange_ = relative.generic_string();
}

void FolderWatch::Drain(std::span<const std::filesystem::path> ownWrites) {
  std::vector<std::filesystem::path> own;
  std::error_code error;
  for (const std::filesystem::path& path : ownWrites)
    own.push_back(std::filesystem::weakly_canonical(path, error));
  alignas(inotify_event) std::array<char, 16384> buffer;
  while (true) {
    const ssize_t read = ::read(fd_, buffer.data(), buffer.size());
    if (read <= 0) return;
    for (ssize_t at = 0; at < read;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Events vary in length, the name following the fixed part, so `at` has to move on before
      // any `continue`, or the loop would stay on the same event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end() || event->len == 0) continue;
      const std::filesystem::path path = folder->second / event->name;
      if ((event->mask & IN_ISDIR) != 0) {
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) WatchTree(path, true);
        continue;
      }
      // Both sides are made canonical, so "hall/../state.bin" and "state.bin" compare equal.
      if (!own.empty() &&
          std::ranges::find(own, std::filesystem::weakly_canonical(path, error)) != own.end()) {
        continue;
      }
      Note(path);
    }
  }
}

bool FolderWatch::Settled(std::chrono::milliseconds quiet, std::span<const std::filesystem::path> ownWrites) {
  if (fd_ < 0) return false;
  Drain(ownWrites);
  if (!pending_ || std::chrono::steady_clock::now() - lastEvent_ < quiet) return false;
  // Cleared so that one burst of writes is answered once; a change during the quiet time has
  // already restarted the wait through lastEvent_.
  pending_ = false;
  return true;
}
