// A private X server (Xvfb) for programs measured side by side: it picks a free display number itself, and
// the harness keeps one connection to it to read pixels of the screen and the server's processor time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace sidebyside {

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  // Ends the server it started.
  ~PrivateDisplay();

  // Starts Xvfb with one screen of width x height at 24 bits; its messages go to `log`. False with a message
  // when it does not come up within ten seconds.
  bool Start(int width, int height, const std::filesystem::path& log, std::string& error);

  // ":N", for the DISPLAY of the programs run on it.
  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The screen pixel at (x, y) as 0xRRGGBB; nothing when it cannot be read.
  std::optional<std::uint32_t> Pixel(int x, int y) const;
  // Processor time the server has used so far (user and system), in seconds.
  double ServerCpuSeconds() const;
  // Writes the topmost window shown at the screen's centre, as the screen shows it, as a PNG file; false when
  // there is none or it cannot be written.
  bool SaveWindowAtCentre(const std::filesystem::path& png) const;

 private:
  pid_t server_ = -1;
  std::string name_;
  int width_ = 0;
  int height_ = 0;
  Display* display_ = nullptr;
};

// Processor time (user and system) a live process has used so far, in seconds; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t process);

}  // namespace sidebyside
