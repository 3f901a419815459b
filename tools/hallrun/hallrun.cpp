// hallrun: runs the hall window on an application folder without a login server, for script authors.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hall/app/main_loop.h"
#include "hall/app/startup.h"
#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/script/main_wnd.h"
#include "hall/script/script_handles.h"
#include "libs/luarun/bounded_state.h"
#include "platform/paths.h"
#include "platform/program_options.h"
#include "platform/text.h"
#include "tools/hallrun/folder_watch.h"
#include "tools/hallrun/log_follower.h"
#include "tools/hallrun/runner_options.h"
#include "ui/ui.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "hallrun: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(arguments, "hallrun", kRunnerUsage))
    return *answered;
  std::string error;
  const std::optional<RunnerOptions> options = ParseRunnerOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "hallrun: %s\n%s", error.c_str(), kRunnerUsage);
    return 2;
  }
  std::error_code missing;
  if (!std::filesystem::is_directory(options->appFolder, missing)) {
    return Fail(options->appFolder.string() + " is not a folder");
  }
  platform::SetAppFolder(std::filesystem::absolute(options->appFolder));

  CVXApp* app = GetApp();
  SetDefaultPlayer(app->player);
  if (!options->playerFile.empty() && !LoadPlayerFile(options->playerFile, app->player, error))
    return Fail(error);
  if (options->hall) *app->Endpoint(1) = *options->hall;
  if (options->picture) *app->Endpoint(7) = *options->picture;
  // The folder's own window options, as the login dialog would have read them; nothing is written.
  if (std::filesystem::exists(vxstore::OptionsPath(), missing)) LoadOptions();

  if (options->headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ui::Start(ui::Backend::Headless);
  } else if (!ui::Start(ui::Backend::Gtk)) {
    std::fputs("hallrun: no tray (the window kit cannot open the display)\n", stderr);
  }
  ConnectApplication(*app, {});
  CJMMainWnd::SetOpenStandardLibraries(options->standardLibraries);
  CJMMainWnd::SetDebugReports(true);
  if (options->timeLimit || options->memoryLimit) {
    const luarun::Limits build = luarun::DefaultLimits();
    CJMMainWnd::SetScriptLimits(
        {options->memoryLimit.value_or(build.memoryBytes), options->timeLimit.value_or(build.runTime)});
  }
  hallapp::HallProcess& process = hallapp::GetHallProcess();
  if (process.Init() == 0) return Fail("the frame clock cannot start");

  LogFollower log(platform::AppFolderPath() / "log.txt", stdout);
  // Watching from before the scripts first run, so that no save after their start is missed.
  std::optional<FolderWatch> watch;
  if (options->reload) watch.emplace(platform::AppFolderPath());
  if (!process.OpenHallWindow()) {
    log.Copy();
    return Fail("the hall window cannot be created (no video driver?)");
  }
  // The edit-and-see loop: a script error shows over the window until the next reload; a saved file
  // reloads the scripts on the same window.
  auto showErrors = [](const std::string& logged) {
    const std::string error = LastScriptError(logged);
    if (!error.empty() && HasMainWnd()) GetMainWnd()->engine()->ShowScriptError(platform::Utf8ToWide(error));
  };
  showErrors(log.Copy());
  std::uint64_t ticks = 0;
  process.afterTick = [&] {
    if (watch && watch->Settled(FolderWatch::kQuiet, ScriptFiles::Instance().TakeWrites()) && HasMainWnd()) {
      std::printf("hallrun: %s changed: reloading the scripts\n", watch->LastChange().c_str());
      std::fflush(stdout);
      GetMainWnd()->engine()->ShowScriptError({});
      GetMainWnd()->ReloadScripts();
    }
    showErrors(log.Copy());
    std::fflush(stdout);  // what the scripts print shows at once, not when the buffer fills
    return !options->ticks || ++ticks < *options->ticks;
  };
  if (!options->ticks || *options->ticks > 0) process.RunMainLoop();
  process.Shutdown();
  log.Copy();
  ReleaseApplication(*app);
  return 0;
}
