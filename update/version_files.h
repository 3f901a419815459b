// The updater's version files and what it downloads: version comparison, the changed files of verser.ini,
// the pack lists and each download's URL, folder and file. Text in, text out: no files, no network.
//
// ver.lua     [vers] pack key = the pack's current version           (the server's)
// verser.ini  [vers] file key = the file's current version           (the server's; keys use '\')
// vercli.ini  [vers] file key = the version installed                (written after each file download)
// P\Q\game.ini [VERSION] version = installed pack version, game = pack key   (one per pack folder)
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// 1 when the client's version is older than the server's and must be replaced, else 0. Versions are up to
// three dot-separated decimal numbers; "1.2" reads as 1.0.2 and "7" as 0.0.7, an empty client version is
// always older, an empty server version is 0.0.0.
int CompareVersions(std::string_view client, std::string_view server);

// The keys of verser.ini whose version differs from the installed one, in file order; `installed` gives the
// vercli.ini version of a key. Lines without '=' (or starting with it) are skipped; a line is cut at 259
// characters. Keys that would not be safe to fetch (see SafeRelativeName) are left out and given to
// `refused`.
struct ChangedFiles {
  std::vector<std::string> keys;
  std::vector<std::string> refused;
};
ChangedFiles FindChangedFiles(std::string_view verserText,
                              const std::function<std::string(const std::string&)>& installed);

// A name from the server or the command line that becomes a path below the application folder: not
// empty, not absolute, no drive or ':', no "..", no ',' (it separates list entries), no control characters.
bool SafeRelativeName(std::string_view name);

// One download: task name, URL path (below the server address), folder and file (the folder ends in '\').
struct Download {
  std::string taskName;
  std::string urlPath;
  std::string folder;
  std::string file;
  std::string relPath() const { return folder + file; }
};

inline constexpr char kHallPacks[] =
    "hall_script,hall_image,hall_ui,hall_sound,hall_prop,game_script,game_image,game_ui,";
inline constexpr char kGamePacks[] = "script,ui,image,sound,";
// Every pack file name a pack folder may hold.
inline constexpr const char* kPackFiles[] = {"script.vxp", "image.vxp", "ui.vxp", "sound.vxp", "prop.vxp"};

Download VersionListDownload();  // ver.lua
Download FileListDownload();     // verser.ini
Download FileDownload(const std::string& key);
// Hall entry "P_Q": key P_Q, folder P\Q\, file Q.vxp. Game entry E of game A_B: key A_B_E, folder
// game\A\B\E\, file E.vxp.
Download HallPackDownload(std::string_view entry);
Download GamePackDownload(std::string_view gameName, std::string_view gameMode, std::string_view entry);

// Takes the first entry of a list of entries each followed by ','; empty when the list is empty.
std::string TakeFirstEntry(std::string& list);

// The URL of a download: "http://" + server address + "/" + URL path, the path's UTF-8 bytes escaped with
// '%' where they are not unreserved characters or '/'.
std::string DownloadUrl(std::string_view serverAddress, const Download& download);

}  // namespace update
