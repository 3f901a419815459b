#include "hall/app/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hall/app/app.h"
#include "hall/app/login_phase.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/signature.h"
#include "ui/ui.h"

namespace {

constexpr char kUpdater[] = "Update.exe";
constexpr char kNewUpdater[] = "Update\\Update.exe";
constexpr int kShowNormal = 1;

std::filesystem::path UpdaterPath() {
  return platform::ResolveAnsi(platform::NativeFileName(kUpdater));
}

}  // namespace

bool HasSwitch(const std::vector<std::string_view>& arguments, char letter) {
  for (std::string_view argument : arguments) {
    if (argument.size() >= 2 && argument[0] == '-' && argument[1] == letter) return true;
  }
  return false;
}

void ReplaceUpdater() {
  const std::filesystem::path fresh = platform::ResolveAnsi(platform::NativeFileName(kNewUpdater));
  std::error_code error;
  if (std::filesystem::is_regular_file(fresh, error) && platform::VerifyPublisherSignature(fresh)) {
    // Copied beside the updater and renamed over it, so an interrupted copy never leaves a broken updater.
    const std::filesystem::path updater = UpdaterPath();
    std::filesystem::path partial = updater;
    partial += ".part";
    if (std::filesystem::copy_file(fresh, partial, std::filesystem::copy_options::overwrite_existing,
                                   error)) {
      std::filesystem::rename(partial, updater, error);
      if (error) std::filesystem::remove(partial, error);
    }
  }
  std::filesystem::remove(fresh, error);
}

void HandOffToUpdater() {
  if (platform::Spawn(UpdaterPath(), {"-a"})) return;
  if (ui::CurrentBackend() || ui::Start(ui::Backend::Gtk)) {
    ui::MessageBox(ui::kNoWindow, u"更新程序损坏，请您重新安装客户端！", u"错误", ui::kMbOk);
  } else {
    std::fputs("The updater cannot be started; please reinstall the client.\n", stderr);
  }
}

int HallMain(const std::vector<std::string_view>& arguments) {
  CVXApp* app = GetApp();
  if (app->IsAlreadyRunning()) return 0;
  if (!HasSwitch(arguments, 'n')) {
    HandOffToUpdater();
    return 0;
  }
  ReplaceUpdater();
  if (!ui::Start(ui::Backend::Gtk)) {
    std::fputs("hall: no display can be opened.\n", stderr);
    return 0;
  }
  if (app->Init() == 0) return 0;
  if (!HasLoginDialogFactory()) {
    std::fputs("hall: this build has no login dialog yet; use hallrun to run the hall window.\n", stderr);
    return 0;
  }
  if (app->RunLoginPhase(kShowNormal) && app->loggedIn == 1) {
    app->Run();
    app->Shutdown();
  }
  return 0;
}
