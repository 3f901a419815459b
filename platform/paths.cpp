/*
 * Turns names with either separator and any ASCII letter case into real paths. The Resolve
 * variants convert their text to UTF-8 and meet in ResolveFrom, which walks the name piece by
 * piece and asks FindEntry how each is spelled on disk. Their base is the application folder, one
 * process-wide value behind a mutex, found from the executable on first use unless SetAppFolder
 * has set it.
 */
#include "platform/paths.h"

#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// An empty folder means that it has not been determined yet; it is read and written only with the
// lock held.
struct AppFolderState {
  std::mutex lock;
  std::optional<fs::path> folder;
};

AppFolderState& State() {
  // Built on the first call, so it is ready even for callers that run during static
  // initialisation.
  static AppFolderState state;
  return state;
}

fs::path ExecutableFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  // Without a readable link the current directory stands in.
  if (error) return fs::current_path(error);
  return executable.parent_path();
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Only ASCII letters are folded, so the bytes of multi-byte UTF-8 characters must match exactly,
// whatever the locale.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The name under which `component` exists in `folder`: itself when it exists as given, else the smallest
// entry equal to it without regard to case; nothing when there is none. A component that more components
// follow must be a folder, so folders come first there: the program `Update` and the folder `update\` may
// stand side by side.
std::optional<std::string> FindEntry(const fs::path& folder, const std::string& component, bool wantFolder) {
  std::error_code error;
  const fs::file_status exact = fs::status(folder / component, error);
  // A file with the exact name does not end the search when a folder is wanted.
  if (fs::exists(exact) && (!wantFolder || fs::is_directory(exact))) return component;
  std::optional<std::string> match;
  bool matchIsFolder = false;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (!EqualsNoCase(name, component)) continue;
    std::error_code kindError;
    const bool isFolder = wantFolder && entry->is_directory(kindError);
    // Directory order is unspecified, so the choice must not depend on it: a folder beats a
    // non-folder, then the smaller name wins. For "DATA" beside `Data` and `data`, `Data` wins, as
    // 'D' sorts before 'd'.
    if (!match || (isFolder && !matchIsFolder) || (isFolder == matchIsFolder && name < *match)) {
      match = std::move(name);
      matchIsFolder = isFolder;
    }
  }
  if (!match && fs::exists(fs::symlink_status(folder / component, error))) return component;
  return match;
}

// The views point into `name` and must not outlive its text. Empty pieces are dropped, so "a\\b\"
// with a doubled separator gives a and b.
std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Runs one step past the end, so that the last piece is closed without a trailing separator.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (i > start) components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

}  // namespace

std::u16string AppFolder() {
  return platform::Utf8ToWide(platform::AppFolderPath().string() + '/');
}

std::string AppFolderA() {
  return platform::Utf8ToAnsi(platform::AppFolderPath().string() + '/');
}

namespace platform {

void SetAppFolder(const fs::path& folder) {
  std::error_code error;
  // Made absolute now, so that a later change of the current directory does not move the folder.
  fs::path absolute = fs::absolute(folder, error);
  std::lock_guard guard(State().lock);
  State().folder = (error ? folder : absolute).lexically_normal();
  // A name given as "/x/Hall/" keeps its final separator when normalised and then has no file
  // name; parent_path drops the separator. The root itself has no relative path and stays.
  if (!State().folder->has_filename() && State().folder->has_relative_path()) {
    State().folder = State().folder->parent_path();
  }
}

fs::path AppFolderPath() {
  std::lock_guard guard(State().lock);
  if (!State().folder) State().folder = ExecutableFolder();
  return *State().folder;
}

fs::path ResolveFrom(const fs::path& base, std::string_view utf8Name) {
  fs::path result = !utf8Name.empty() && IsSeparator(utf8Name.front()) ? fs::path("/") : base;
  const std::vector<std::string_view> pieces = Components(utf8Name);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece == ".") continue;
    if (piece == "..") {
      // Steps back in the text of the path and stops at the root; it may climb above `base`.
      if (result.has_relative_path()) result = result.parent_path();
      continue;
    }
    std::string component(piece);
    // Only the last piece may be a file. Below a missing folder nothing is found, so the remaining
    // pieces keep their given spelling.
    std::optional<std::string> existing = FindEntry(result, component, i + 1 < pieces.size());
    result /= existing ? *existing : component;
  }
  return result;
}

fs::path Resolve(std::string_view utf8Name) {
  return ResolveFrom(AppFolderPath(), utf8Name);
}

fs::path ResolveAnsi(std::string_view ansiName) {
  return Resolve(AnsiToUtf8(ansiName));
}

fs::path ResolveWide(std::u16string_view wideName) {
  return Resolve(WideToUtf8(wideName));
}

fs::path ResolveFromCurrent(std::string_view utf8Name) {
  std::error_code error;
  return ResolveFrom(fs::current_path(error), utf8Name);
}

bool StaysInside(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return false;
  // A zero byte would end the name early in system calls.
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  for (std::string_view component : Components(name)) {
    // Refused even where the name would come back inside, as in "a/../b".
    if (component == "..") return false;
  }
  return true;
}

std::string NativeFileName(std::string_view windowsName) {
  // Only the suffix changes; a folder in front keeps its separators: "Update\Update.exe" becomes
  // "Update\Update".
  if (EndsWithNoCase(windowsName, ".exe")) {
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + kProgramSuffix;
  }
  if (EndsWithNoCase(windowsName, ".dll")) {
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + kLibrarySuffix;
  }
  return std::string(windowsName);
}

}  // namespace platform
