// The login phase as a person waits for it, measured from outside under a private Xvfb against vxserver on
// loopback: from the start of `hall -n` to the login dialog's first paint on the screen, and from the click
// on Login to the hall window's first frame on the screen. Each run starts a fresh hall; the figures are the
// median, the fastest and the slowest of the runs, against the goal of 300 ms each.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hall/core/account_store.h"
#include "hall/core/store_file.h"
#include "platform/md5.h"
#include "platform/test_folder.h"
#include "side_by_side/private_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
    "usage: bench_login [--runs N]\n"
    "Times hall -n under a private Xvfb against vxserver: start to the login dialog's first paint, and the\n"
    "click on Login to the hall window's first frame.\n"
    "  --runs N   measure N fresh starts and print the median, fastest and slowest (default 10)\n";
constexpr double kGoalMs = 300;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The test installation's skins (tests/e2e/make_login_installation.sh): the dialog is 560 x 330 and centred,
// its background rgb(40,90,160); the lobby fills the hall window with rgb(30,58,95).
constexpr int kDialogLeft = (kScreenWidth - 560) / 2;
constexpr int kDialogTop = (kScreenHeight - 330) / 2;
constexpr std::uint32_t kDialogColour = 0x285AA0;
constexpr std::uint32_t kLobbyColour = 0x1E3A5F;
constexpr int kSkinX = kDialogLeft + 60;
constexpr int kSkinY = kDialogTop + 300;
constexpr int kLoginX = kDialogLeft + 450;
constexpr int kLoginY = kDialogTop + 210;
constexpr auto kPatience = std::chrono::seconds(20);

struct Program {
  pid_t pid = -1;
  bool ended = false;  // it ended by itself (and was reaped) with `status`
  int status = 0;
  // False once it has ended.
  bool Running() {
    if (pid <= 0 || ended) return false;
    if (waitpid(pid, &status, WNOHANG) == 0) return true;
    ended = true;
    return false;
  }
  void Stop() {
    if (pid <= 0 || ended) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Starts a program with DISPLAY set, in `folder`, its output to `log`.
Program Start(const std::vector<std::string>& command, const std::string& display, const fs::path& folder,
              const fs::path& log) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("DISPLAY=")) environment.emplace_back(*variable);
  }
  environment.push_back("DISPLAY=" + display);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& text : arguments) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  Program program;
  if (posix_spawn(&program.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) program.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return program;
}

bool Near(std::uint32_t pixel, std::uint32_t colour) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
    if (d > 2 || d < -2) return false;
  }
  return true;
}

// Milliseconds from `start` until the screen shows `colour` at (x, y) (or stops showing it, with `gone`);
// nothing when that takes too long or `program` ends first.
std::optional<double> WaitForPixel(const sidebyside::PrivateDisplay& display, int x, int y,
                                   std::uint32_t colour, Clock::time_point start, bool gone = false,
                                   Program* program = nullptr) {
  while (Clock::now() - start < kPatience) {
    if (program != nullptr && !program->Running()) return std::nullopt;
    const std::optional<std::uint32_t> pixel = display.Pixel(x, y);
    if (pixel && Near(*pixel, colour) != gone) {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

bool WaitForFile(const fs::path& file) {
  const Clock::time_point start = Clock::now();
  while (!fs::exists(file)) {
    if (Clock::now() - start > kPatience) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string PortOf(const fs::path& portsFile, const std::string& role) {
  std::ifstream in(portsFile);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(role + "=")) return line.substr(role.size() + 1);
  }
  return {};
}

// The account the dialog offers at start: its name and saved digest, so that a click on Login logs in.
bool WriteAccounts(const fs::path& folder) {
  vxstore::AccountRecord record;
  record.kind0Names = {u"demo"};
  record.savePassword = 1;
  record.loginKind = 0;
  const std::u16string digest = CVXMD5("secret").HexDigest();
  std::copy(digest.begin(), digest.end(), record.passwordDigest.begin());
  const std::u16string name = u"demo";
  std::copy(name.begin(), name.end(), record.userName.begin());
  return vxstore::WriteStore(folder / "config.db", vxstore::SerializeAccounts(record));
}

void Click(Display* x, int screenX, int screenY) {
  XTestFakeMotionEvent(x, 0, screenX, screenY, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
}

struct Figures {
  std::vector<double> values;
  void Print(const char* what) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-44s median %7.1f ms  fastest %7.1f  slowest %7.1f  (goal < %.0f ms: %s)\n", what, median,
                values.front(), values.back(), kGoalMs, median < kGoalMs ? "met" : "NOT met");
  }
};

int Fail(const std::string& message, const fs::path& log) {
  std::fprintf(stderr, "bench_login: %s\n", message.c_str());
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) std::fprintf(stderr, "    %s\n", line.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("bench_login %s\n", PROJECT_VERSION);
      return 0;
    }
    if (argument == "--runs" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), runs);
      if (error == std::errc() && end == value.data() + value.size() && runs > 0) continue;
    }
    std::fprintf(stderr, "bench_login: cannot use %s\n%s", argv[i], kUsage);
    return 2;
  }

  platform::testing::TempFolder work;
  const fs::path log = work.path() / "run.log";
  sidebyside::PrivateDisplay display;
  std::string error;
  if (!display.Start(kScreenWidth, kScreenHeight, work.path() / "xvfb.log", error)) return Fail(error, log);
  Display* x = XOpenDisplay(display.name().c_str());
  if (x == nullptr) return Fail("cannot open " + display.name(), log);

  const fs::path data = work.path() / "data";
  if (std::system(("'" + std::string(VXSERVER_PROGRAM) + "' accounts add demo secret --data '" +
                   data.string() + "' >/dev/null")
                      .c_str()) != 0) {
    return Fail("vxserver cannot add the account", log);
  }
  const fs::path ports = work.path() / "ports";
  Program server =
      Start({VXSERVER_PROGRAM, "serve", "--data", data.string(), "--login-port", "0", "--register-port", "0",
             "--hall-port", "0", "--picture-port", "0", "--ports-file", ports.string()},
            display.name(), work.path(), log);
  if (!WaitForFile(ports)) return Fail("vxserver did not start", log);
  const fs::path app = work.path() / "app";
  fs::create_directories(app);
  if (std::system(("sh '" + std::string(MAKE_INSTALLATION) + "' '" + VXPACK_PROGRAM + "' '" + app.string() +
                   "' " + PortOf(ports, "login") + " " + PortOf(ports, "register"))
                      .c_str()) != 0) {
    server.Stop();
    return Fail("the test installation cannot be made", log);
  }
  fs::copy_file(HALL_PROGRAM, app / "vxhall", fs::copy_options::overwrite_existing);

  Figures firstPaint;
  Figures firstFrame;
  for (int run = 0; run < runs; ++run) {
    if (!WriteAccounts(app)) return Fail("config.db cannot be written", log);
    // The screen shows neither the dialog nor the hall of the run before.
    WaitForPixel(display, kSkinX, kSkinY, kDialogColour, Clock::now(), true);
    // One hall runs per user and machine: one started while another runs ends at once, so it is started
    // again (and timed afresh) until it stays.
    Program hall;
    std::optional<double> painted;
    for (int tries = 0; !painted; ++tries) {
      if (tries == 600) return Fail("another hall runs on this machine all along", log);
      const Clock::time_point start = Clock::now();
      hall = Start({(app / "vxhall").string(), "-n"}, display.name(), app, log);
      painted = WaitForPixel(display, kSkinX, kSkinY, kDialogColour, start, false, &hall);
      // A hall that failed, or did not paint in time, is this build's fault.
      if (!painted && (!hall.ended || hall.status != 0)) break;
      if (!painted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!painted) {
      hall.Stop();
      server.Stop();
      return Fail("the login dialog was never painted", log);
    }
    firstPaint.values.push_back(*painted);
    const Clock::time_point pressed = Clock::now();
    Click(x, kLoginX, kLoginY);
    const std::optional<double> framed =
        WaitForPixel(display, kScreenWidth / 2, kScreenHeight / 2, kLobbyColour, pressed);
    hall.Stop();
    if (!framed) {
      server.Stop();
      return Fail("the hall window never showed its first frame", log);
    }
    firstFrame.values.push_back(*framed);
  }
  server.Stop();
  XCloseDisplay(x);
  std::printf("bench_login: %d fresh starts of hall -n under Xvfb against vxserver on loopback\n", runs);
  firstPaint.Print("start of hall -n to the dialog's first paint");
  firstFrame.Print("Login pressed to the hall window's first frame");
  return 0;
}
