// One run of a program on the private display, measured from outside as a user would see it: processor
// time of the whole process (every thread), wall time, the X server's processor time meanwhile, the time from
// exec to the first frame on the screen and the peak resident memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "private_display.h"

namespace sidebyside {

struct RunRequest {
  std::vector<std::string> command;      // program and arguments; the program is looked up in PATH
  std::vector<std::string> environment;  // KEY=VALUE added to the harness's own (DISPLAY is the display's)
  std::filesystem::path log;             // standard output and error of the program
  // The colour (0xRRGGBB) the first frame shows at the centre of the screen: the run then times exec to the
  // first moment the screen shows it.
  std::optional<std::uint32_t> firstFrameColor;
  std::chrono::seconds timeout{60};
  // When not empty: the program's window (the topmost one over the screen's centre) saved as a PNG file two
  // seconds into the run.
  std::filesystem::path screenshot;
};

struct RunResult {
  std::string failure;  // empty when the program ran and ended with status 0
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double serverCpuSeconds = 0;
  std::optional<double> firstFrameSeconds;
  double peakMiB = 0;
};

RunResult MeasureRun(const PrivateDisplay& display, const RunRequest& request);

// The last lines of a log, for a failure message.
std::string LogTail(const std::filesystem::path& log, int lines);

}  // namespace sidebyside
