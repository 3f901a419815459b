// Starting programs and opening documents and web addresses. Programs start through posix_spawn with an
// argument vector, never through a shell command string; documents, folders and web addresses open with
// the desktop's default application (xdg-open).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Opens `file` (a web address, a document or a program; relative names from the current directory, a
// program may be named the Windows way, "Update.exe") with `parameters` split as a command line. True when
// the program or the opener started; false for an empty or missing file or a failed start.
bool ShellOpen(std::u16string_view file, std::u16string_view parameters);

// The same, then waits until the started process ends.
void RunAndWait(std::u16string_view file, std::u16string_view parameters);

namespace platform {

// Opens a page named by a settings file (the tray's pages, the registration page, the download page) in the
// browser: only an http://, https:// or www. address, never a program or a document, since those files may
// come from the update server. False, starting nothing, for anything else.
bool OpenWebPage(std::u16string_view address);

// The shell's standard splitting of a command line: blanks separate arguments, double quotes group,
// 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote, other backslashes
// stay, "" inside quotes is a literal quote.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts `program` with `arguments` (argv[1] onwards, UTF-8), the caller's environment and default signal
// handling; the child is reaped in the background. False when it could not start.
bool Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Starts `program` and waits for it: its exit status, or -1 when it could not start or died from a signal.
int SpawnAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace platform
