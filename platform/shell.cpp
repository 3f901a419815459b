#include "platform/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/paths.h"
#include "platform/text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kOpener[] = "xdg-open";

// Starts the program (searched in PATH when `searchPath` is set); the child's pid, or -1.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& arguments, bool searchPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child starts with no blocked signals and every signal at its default, whatever this process set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Only standard input, output and error pass on, as with the Windows shell, which inherits no handles:
  // sockets and files opened without close-on-exec would otherwise outlive this process in the child.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  int result = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                          : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReapInBackground(pid_t pid) {
  std::thread([pid] { WaitFor(pid); }).detach();
}

// "scheme:..." with a scheme of two or more characters (one letter is a drive), or "www.".
bool IsWebAddress(std::string_view name) {
  if (name.starts_with("www.")) return true;
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(name[0])) return false;
  for (char c : name.substr(0, colon)) {
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool HasWindowsProgramSuffix(std::string_view name) {
  return platform::EndsWithNoCase(name, ".exe");
}

bool IsProgram(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The existing file a shell name stands for: as given, or with the Windows program suffix mapped.
std::optional<fs::path> FindFile(const std::string& name) {
  std::error_code error;
  fs::path path = platform::ResolveFromCurrent(name);
  if (fs::exists(path, error)) return path;
  std::string native = platform::NativeFileName(name);
  if (native != name) {
    path = platform::ResolveFromCurrent(native);
    if (fs::exists(path, error)) return path;
  }
  return std::nullopt;
}

std::vector<std::string> Utf8Arguments(std::u16string_view parameters) {
  std::vector<std::string> arguments;
  for (const std::u16string& argument : platform::SplitCommandLine(parameters)) {
    arguments.push_back(platform::WideToUtf8(argument));
  }
  return arguments;
}

// What the shell's open verb does: the started process, or -1.
pid_t Launch(std::u16string_view file, std::u16string_view parameters) {
  std::string name = platform::WideToUtf8(file);
  if (name.empty()) return -1;
  if (IsWebAddress(name)) {
    return StartProcess(kOpener, {name.starts_with("www.") ? "http://" + name : name}, true);
  }
  if (std::optional<fs::path> path = FindFile(name)) {
    // A name with the Windows program suffix is always started, never handed to a viewer.
    if (HasWindowsProgramSuffix(name) || IsProgram(*path))
      return StartProcess(path->string(), Utf8Arguments(parameters), false);
    return StartProcess(kOpener, {fs::absolute(*path).string()}, true);
  }
  // A bare program name is looked up in PATH, as the shell does.
  std::string native = platform::NativeFileName(name);
  if (native.find_first_of("/\\") == std::string::npos)
    return StartProcess(native, Utf8Arguments(parameters), true);
  return -1;
}

template <typename Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> line) {
  std::vector<std::basic_string<Char>> arguments;
  std::basic_string<Char> current;
  bool inQuotes = false;
  bool haveArgument = false;
  for (std::size_t i = 0; i < line.size();) {
    Char c = line[i];
    if ((c == ' ' || c == '\t') && !inQuotes) {
      if (haveArgument) arguments.push_back(std::move(current));
      current.clear();
      haveArgument = false;
      ++i;
      continue;
    }
    haveArgument = true;
    if (c == '\\') {
      std::size_t count = 0;
      while (i < line.size() && line[i] == '\\') ++count, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(count / 2, Char('\\'));
        if (count % 2 == 1) current += Char('"'), ++i;
      } else {
        current.append(count, Char('\\'));
      }
      continue;
    }
    if (c == '"') {
      if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
        current += Char('"');
        i += 2;
      } else {
        inQuotes = !inQuotes;
        ++i;
      }
      continue;
    }
    current += c;
    ++i;
  }
  if (haveArgument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace

bool platform::OpenWebPage(std::u16string_view address) {
  const std::string name = platform::WideToUtf8(address);
  auto startsWith = [&name](std::string_view prefix) {
    return name.size() > prefix.size() &&
           platform::AnsiEqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix);
  };
  if (!startsWith("http://") && !startsWith("https://") && !startsWith("www.")) return false;
  return ShellOpen(address, u"");
}

bool ShellOpen(std::u16string_view file, std::u16string_view parameters) {
  pid_t pid = Launch(file, parameters);
  if (pid < 0) return false;
  ReapInBackground(pid);
  return true;
}

void RunAndWait(std::u16string_view file, std::u16string_view parameters) {
  pid_t pid = Launch(file, parameters);
  if (pid >= 0) WaitFor(pid);
}

namespace platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
  return Split(commandLine);
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  return Split(commandLine);
}

bool Spawn(const fs::path& program, const std::vector<std::string>& arguments) {
  pid_t pid = StartProcess(program.string(), arguments, false);
  if (pid < 0) return false;
  ReapInBackground(pid);
  return true;
}

int SpawnAndWait(const fs::path& program, const std::vector<std::string>& arguments) {
  pid_t pid = StartProcess(program.string(), arguments, false);
  return pid < 0 ? -1 : WaitFor(pid);
}

}  // namespace platform
