#include "hall/app/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hall/app/login_phase.h"
#include "hall/app/main_loop.h"
#include "hall/core/app.h"
#include "hall/login/login_exchange.h"
#include "hall/login/main_dlg.h"
#include "hall/net/connections.h"
#include "hall/script/hall_icon.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/signature.h"
#include "ui/ui.h"

namespace {

constexpr char kUpdater[] = "Update.exe";
constexpr char kNewUpdaterFolder[] = "Update";
constexpr int kShowNormal = 1;
constexpr int kIconSize = 32;

// The show commands that start a window minimised.
bool ShowsMinimised(int showCommand) {
  return showCommand == 2 || showCommand == 6 || showCommand == 7;
}

std::shared_ptr<const ui::Image> HallIcon() {
  ui::Surface pixels(kIconSize, kIconSize);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const std::uint32_t argb = HallIconPixel(x, y, kIconSize);
      pixels.SetPixel(x, y,
                      {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                       static_cast<std::uint8_t>(argb)});
    }
  }
  return ui::Image::FromSurface(pixels);
}
constexpr std::filesystem::perms kProgramPermissions =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
    std::filesystem::perms::others_exec;

std::filesystem::path UpdaterPath() {
  return platform::ResolveAnsi(platform::NativeFileName(kUpdater));
}

// Update\Update.exe: the resolver finds the folder beside the program of the same name.
std::filesystem::path NewUpdaterPath() {
  return platform::ResolveAnsi(std::string(kNewUpdaterFolder) + "\\" + platform::NativeFileName(kUpdater));
}

// Gives the file the bits of a program that only its owner may change.
bool MakeProgram(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::permissions(file, kProgramPermissions, std::filesystem::perm_options::replace, error);
  return !error;
}

}  // namespace

std::unique_ptr<ui::Dialog> MakeLoginDialog(int showCommand) {
  auto dialog = std::make_unique<CMainDlg>();
  if (!dialog->Create()) return nullptr;
  dialog->SetIcon(HallIcon());
  if (ShowsMinimised(showCommand)) dialog->Minimise();
  return dialog;
}

std::optional<int> AnswerCommandLine(const std::vector<std::string_view>& arguments) {
  static constexpr char kUsage[] =
      "usage: hall -n\n"
      "  -n         the login dialog, then the hall (the updater starts the hall so)\n"
      "  --help     this text\n"
      "  --version  the program's version\n"
      "Started without -n the hall hands over to the updater, which brings the installation up to date and\n"
      "starts it again with -n.\n";
  for (const std::string_view argument : arguments) {
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::puts("hall (vxclient) " VX_VERSION);
      return 0;
    }
    if (argument.starts_with("--")) {
      std::fprintf(stderr, "hall: unknown option %.*s\n%s", static_cast<int>(argument.size()),
                   argument.data(), kUsage);
      return 2;
    }
  }
  return std::nullopt;
}

bool HasSwitch(const std::vector<std::string_view>& arguments, char letter) {
  for (std::string_view argument : arguments) {
    if (argument.size() >= 2 && argument[0] == '-' && argument[1] == letter) return true;
  }
  return false;
}

void ReplaceUpdater(std::string_view publisherKeyHex) {
  const std::filesystem::path fresh = NewUpdaterPath();
  std::error_code error;
  if (std::filesystem::is_regular_file(fresh, error)) {
    // Copied beside the updater, checked there and renamed over it: what was checked is what is installed,
    // and an interrupted copy never leaves a broken updater.
    const std::filesystem::path updater = UpdaterPath();
    std::filesystem::path partial = updater;
    partial += ".part";
    // The copy takes the download's bits, a data file's: it becomes a program before it is checked, so that
    // nobody else can alter it between the check and the rename.
    if (std::filesystem::copy_file(fresh, partial, std::filesystem::copy_options::overwrite_existing,
                                   error) &&
        MakeProgram(partial) && platform::VerifyPublisherSignature(partial, publisherKeyHex)) {
      std::filesystem::rename(partial, updater, error);
    }
    std::filesystem::remove(partial, error);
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

std::filesystem::path HallProgram(const std::filesystem::path& invokedAs) {
  std::error_code error;
  std::string running = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  if (error || running.empty()) return platform::AppFolderPath() / invokedAs.filename();
  // A program file replaced while it runs reads as "name (deleted)"; the new file has the name.
  constexpr std::string_view kReplaced = " (deleted)";
  if (running.ends_with(kReplaced)) running.resize(running.size() - kReplaced.size());
  return platform::AppFolderPath() / running;
}

void ConnectApplication(CVXApp& app, std::filesystem::path loginProgram) {
  hallapp::GetHallProcess().loginProgram = std::move(loginProgram);
  login::LoginExchange& exchange = login::GetLoginExchange();
  app.keepAlive = [&exchange] {
    exchange.SendKeepAlive(kHallConnection);
    exchange.SendKeepAlive(kGameConnection);
  };
}

void ReleaseApplication(CVXApp& app) {
  app.KillAllTimers();
  CloseAllConnections();
}

namespace {

// The steps after the single-instance check: the hand-off, or the login phase and the main phase.
void RunHall(CVXApp& app, const std::vector<std::string_view>& arguments) {
  if (!HasSwitch(arguments, 'n')) {
    HandOffToUpdater();
    return;
  }
  ReplaceUpdater();
  if (!ui::Start(ui::Backend::Gtk)) {
    std::fputs("hall: no display can be opened.\n", stderr);
    return;
  }
  hallapp::HallProcess& process = hallapp::GetHallProcess();
  if (process.Init() == 0) return;
  if (!HasLoginDialogFactory()) SetLoginDialogFactory(MakeLoginDialog);
  if (process.RunLoginPhase(kShowNormal) && app.loggedIn == 1) {
    process.Run();
    process.Shutdown();
  }
}

}  // namespace

int HallMain(const std::filesystem::path& program, const std::vector<std::string_view>& arguments) {
  if (const std::optional<int> answered = AnswerCommandLine(arguments)) return *answered;
  CVXApp* app = GetApp();
  if (app->IsAlreadyRunning()) {
    // As before, the second start just ends; the line tells a person (and a test) why.
    std::fputs("hall: another hall runs for this user; this one ends.\n", stderr);
    return 0;
  }
  ConnectApplication(*app, HallProgram(program));
  RunHall(*app, arguments);
  ReleaseApplication(*app);
  return 0;
}
