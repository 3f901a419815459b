// The application folder and the resolution of the system's file names (backslash separators, names that
// match existing files whatever their case) to real paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Folder of the running executable, ending in the separator '/'.
std::u16string AppFolder();
// The same in the ANSI code page.
std::string AppFolderA();

namespace platform {

// Replaces the folder found from the executable (tests and hallrun run on a folder of their choice).
void SetAppFolder(const std::filesystem::path& folder);
std::filesystem::path AppFolderPath();

// A system name (separators '\' or '/', ANSI / UTF-16 / UTF-8 text) to a real path: each component that
// exists is matched case-insensitively (an exact match first), missing components keep their given case.
// Absolute names resolve from '/', relative ones from the application folder (or from the current directory
// with ResolveFromCurrent). ".." steps back one component.
std::filesystem::path Resolve(std::string_view utf8Name);
std::filesystem::path ResolveAnsi(std::string_view ansiName);
std::filesystem::path ResolveWide(std::u16string_view wideName);
std::filesystem::path ResolveFromCurrent(std::string_view utf8Name);
std::filesystem::path ResolveFrom(const std::filesystem::path& base, std::string_view utf8Name);

// True when the non-empty relative name cannot leave the folder it is resolved against: no "..", not
// absolute, no drive or other ':'.
bool StaysInside(std::string_view name);

inline constexpr char kProgramSuffix[] = "";     // ".exe" on Windows
inline constexpr char kLibrarySuffix[] = ".so";  // ".dll" on Windows

// The name of a program or library of this platform for the Windows name the system uses:
// "Update.exe" -> "Update", "HttpKernel1.dll" -> "HttpKernel1.so" (suffixes in any case), others unchanged.
std::string NativeFileName(std::string_view windowsName);

}  // namespace platform
