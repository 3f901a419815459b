/*
 * Spawns a program on the private display and polls it from outside until it ends, gathering
 * times, peak memory and, on request, the first frame and a screenshot. One loop does the waiting,
 * the timeout and the pixel reads, so nothing in it may block for long. Processor time and memory
 * come from the wait call that reaps the child, and the server's share is the difference of two
 * readings around the run. Problems end up as text in the result's failure field.
 */
#include "measured_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <thread>

extern char** environ;

namespace sidebyside {
namespace {

using Clock = std::chrono::steady_clock;

// Compares channel by channel with a tolerance of 2 and ignores the top byte: 0x823E20 matches
// 0x804020, 0x834020 does not.
bool NearColor(std::uint32_t pixel, std::uint32_t color) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int difference =
        static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((color >> shift) & 0xFF);
    if (difference > 2 || difference < -2) return false;
  }
  return true;
}

// The harness's own display variables are dropped so that the program can't open its window on the
// user's desktop.
std::vector<std::string> Environment(const PrivateDisplay& display, const std::vector<std::string>& extra) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")) variables.emplace_back(text);
  }
  variables.push_back("DISPLAY=" + display.name());
  variables.insert(variables.end(), extra.begin(), extra.end());
  return variables;
}

// The pointers borrow the strings' buffers, so `texts` must outlive them unchanged. The null at
// the end is the terminator that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

}  // namespace

// Holds at most `lines` lines at a time, so a long log costs little memory. A log that cannot be
// opened gives an empty text.
std::string LogTail(const std::filesystem::path& log, int lines) {
  std::ifstream in(log);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    if (static_cast<int>(last.size()) > lines) last.pop_front();
  }
  std::string text;
  for (const std::string& line : last) text += "    " + line + "\n";
  return text;
}

RunResult MeasureRun(const PrivateDisplay& display, const RunRequest& request) {
  RunResult result;
  const int centreX = display.width() / 2;
  const int centreY = display.height() / 2;
  if (request.firstFrameColor) {
    // The window of the run before is gone: its last frame must not count as this run's first.
    const auto settle = Clock::now() + std::chrono::seconds(2);
    // An unreadable pixel keeps the wait going. After two seconds the run starts even if the
    // colour is still there.
    while (Clock::now() < settle) {
      const std::optional<std::uint32_t> pixel = display.Pixel(centreX, centreY);
      if (pixel && !NearColor(*pixel, *request.firstFrameColor)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Local copies, because the spawn call takes pointers to mutable characters. The command must
  // hold at least the program's name.
  std::vector<std::string> command = request.command;
  std::vector<std::string> environment = Environment(display, request.environment);
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, request.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of descriptor 1: both streams then share one file offset and don't
  // overwrite each other's text.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  // Read before the spawn, so the server's work for the program's connection and first window is
  // counted too.
  const double serverBefore = display.ServerCpuSeconds();
  const Clock::time_point start = Clock::now();
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.failure = command[0] + " cannot be started";
    return result;
  }
  int status = 0;
  rusage usage{};
  bool timedOut = false;
  bool shot = false;
  for (;;) {
    // Returns at once while the child runs. When it has ended, this reaps it and fills in its
    // resource usage.
    const pid_t ended = wait4(child, &status, WNOHANG, &usage);
    if (ended == child) break;
    const Clock::time_point now = Clock::now();
    // The loop goes on after the kill, since the child must still be reaped. The flag prevents a
    // second signal.
    if (now - start > request.timeout && !timedOut) {
      kill(child, SIGKILL);
      timedOut = true;
    }
    if (!request.screenshot.empty() && !shot && now - start > std::chrono::seconds(2)) {
      // Set before the attempt, so a failed screenshot is not tried again.
      shot = true;
      display.SaveWindowAtCentre(request.screenshot);
    }
    // Each pixel read is work for the X server and enters its processor time. Reading therefore
    // stops at the first match, and the pause grows from 0.5 ms to 10 ms.
    if (request.firstFrameColor && !result.firstFrameSeconds) {
      const std::optional<std::uint32_t> pixel = display.Pixel(centreX, centreY);
      if (pixel && NearColor(*pixel, *request.firstFrameColor)) {
        result.firstFrameSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.serverCpuSeconds = display.ServerCpuSeconds() - serverBefore;
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  // ru_maxrss is in KiB. It is the larger of the program's peak and the harness's at the spawn, and the
  // harness stays far smaller than any program it measures.
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // Tested first, because a child killed for its timeout would otherwise be reported as ended by
  // signal 9.
  if (timedOut) {
    result.failure = command[0] + " did not end within " + std::to_string(request.timeout.count()) + " s";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure = command[0] + " ended with " +
                     (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status)));
  } else if (request.firstFrameColor && !result.firstFrameSeconds) {
    result.failure = command[0] + " never showed its first frame at the centre of the screen";
  }
  return result;
}

}  // namespace sidebyside
