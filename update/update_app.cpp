/*
 * Takes the updater from its command line to its exit code. UpdaterMain answers --help and
 * --version first, completes a self-replacement if one is under way, and then needs a valid mode,
 * the download library and a display, in that order, before it opens the update window. Once the
 * window is gone, a pending self-update is handed to ReplaceSelf. The exit code is 2 for arguments
 * that give no mode and 1 for a missing library or display; 0 says only that the window ran or a
 * text was printed.
 */
#include "update/update_app.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "ui/ui.h"
#include "update/http_kernel_api.h"
#include "update/self_update.h"
#include "update/update_dlg.h"
#include "update/update_log.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: Update -a | -g GAME_MODE\n"
    "  -a            bring the installation up to date, then start the hall\n"
    "  -g GAME_MODE  update the four packs of one game (for example -gpoker_classic)\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "The hall starts the updater; it reads update.ini, local.ini and the version files of its own folder.\n";

// A message box without owner, or the text on standard error where no display can be opened.
void ShowError(std::u16string_view text, const char* plain) {
  // The plain text is written in every case and before the box, so it is not lost if the toolkit
  // cannot start. UpdaterMain calls this ahead of its own ui::Start, which is why the toolkit may
  // have to be started here.
  std::fprintf(stderr, "update: %s\n", plain);
  if (ui::CurrentBackend() || ui::Start(ui::Backend::Gtk))
    ui::MessageBox(ui::kNoWindow, text, u"错误", ui::kMbOk);
}

// The link gives the path of the executable itself, whatever argv[0] says. If it cannot be read,
// the empty path matches no updater name and FinishSelfReplace does nothing.
fs::path RunningFile() {
  std::error_code error;
  fs::path running = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : running;
}

}  // namespace

// Only the first argument is read. "-gpoker_classic" is split at the first underscore into
// "classic" and "poker", in that order; "-gpoker" gives "poker" with an empty second part, and
// "-g_classic" loses its underscore and gives "classic".
std::optional<UpdaterMode> ParseUpdaterArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::string& first = arguments.front();
  if (first == "-a") return UpdaterMode{"-a", ""};
  if (first.size() < 2 || first.compare(0, 2, "-g") != 0) return std::nullopt;
  const std::string identifier = first.substr(2);
  if (identifier.empty()) return std::nullopt;  // "-g" names no game
  const std::size_t underscore = identifier.find('_');
  if (underscore == std::string::npos || underscore == 0) {
    return UpdaterMode{underscore == 0 ? identifier.substr(1) : identifier, ""};
  }
  return UpdaterMode{identifier.substr(underscore + 1), identifier.substr(0, underscore)};
}

int UpdaterMain(int argc, char** argv, std::string_view publicKeyHex) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!arguments.empty() && arguments.front() == "--version") {
    std::puts("Update (vxclient) " VX_VERSION);
    return 0;
  }
  const fs::path folder = platform::AppFolderPath();
  // Comes before the mode check and the loading of the library, so the new updater takes its final
  // name even if this run then stops early. The result is ignored because false is the normal
  // answer in an ordinary run.
  update::FinishSelfReplace(folder, RunningFile());
  const std::optional<UpdaterMode> mode = ParseUpdaterArguments(arguments);
  if (!mode) {
    ShowError(u"请通过大厅进入游戏!", "please enter the game through the hall (see --help)");
    return 2;
  }
  // Relative names of the run (its pictures, the folders it makes) and the programs it starts see the
  // program folder as their current folder.
  if (chdir(folder.c_str()) != 0) update::Log("cannot enter the program folder " + folder.string());
  std::string error;
  const std::optional<update::HttpKernelApi> kernel =
      update::LoadHttpKernel(update::HttpKernelPath(folder), error);
  if (!kernel) {
    update::Log("the download library cannot be loaded: " + error);
    ShowError(u"下载组件 HttpKernel 缺失或损坏，请您重新安装客户端！",
              "the download library HttpKernel is missing or damaged; please reinstall the client");
    return 1;
  }
  if (!ui::Start(ui::Backend::Gtk)) {
    std::fputs("update: no display can be opened\n", stderr);
    return 1;
  }
  // Declared outside the block because selfUpdatePending is read after the window has been
  // destroyed.
  CUpdateApp app;
  {
    UpdaterSettings settings;
    settings.publicKeyHex = std::string(publicKeyHex);
    CUpdateDlg window(app, *kernel, mode->modeArg, mode->gameName, std::move(settings));
    window.Run();
  }
  // Waits until the window's destructor has run, and checks the new files against the same key
  // that the window was given.
  if (!app.selfUpdatePending.empty()) update::ReplaceSelf(folder, publicKeyHex);
  return 0;
}
