/*
 * Starts an Xvfb server, learns its display number through a pipe and keeps one Xlib connection to
 * it for the object's life. Start must succeed before pixels or windows can be read; without a
 * connection those methods return nothing or false. Screen contents are always read from the root
 * window, so they show what is visible, overlaps included. The destructor closes the connection
 * and ends the server, also after a Start that failed halfway.
 */
#include "private_display.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace sidebyside {

double ProcessCpuSeconds(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name in parentheses may hold spaces: the fields counted here start after its ")".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // Skips the parenthesis and the space after it. The first word read is then field 3 of the line,
  // which is why the index starts there; fields 14 and 15 are user and system time.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  // The fields count clock ticks: at 100 ticks a second, 250 user and 50 system give 3.0 seconds.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

PrivateDisplay::~PrivateDisplay() {
  // The connection goes first: Xlib's default handler exits the whole process when it finds the
  // server gone. The wait further down reaps the server, so no zombie is left.
  if (display_ != nullptr) XCloseDisplay(display_);
  if (server_ > 0) {
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
  }
}

// Call it once per object: a second call would overwrite the process id and connection of the
// first server.
bool PrivateDisplay::Start(int width, int height, const std::filesystem::path& log, std::string& error) {
  int ready[2];
  if (pipe(ready) != 0) {
    error = "no pipe for Xvfb";
    return false;
  }
  // -displayfd: the server takes the first free display number and writes it to the pipe when it accepts
  // connections, so there is neither a guess nor a race with other servers on this machine.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(ready[1]);
  // -noreset: the server would reset, refusing connections meanwhile, each time its last client leaves.
  std::vector<std::string> arguments{"Xvfb", "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-br",     "-noreset"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server needs only the writing end, which it inherits under the number given in its
  // arguments.
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the harness's copy of the writing end closed, a server that dies early ends the pipe, and
  // the read below returns 0 instead of the loop running to its deadline.
  close(ready[1]);
  if (spawned != 0) {
    close(ready[0]);
    // Keeps the destructor from signalling a process that was never started.
    server_ = -1;
    error = "Xvfb cannot be started (is the xvfb package installed?)";
    return false;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The number may arrive in pieces, and only the newline shows that it is complete. The poll
  // wakes every 100 ms so that the deadline is checked even when nothing comes.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{ready[0], POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char bytes[16];
    const ssize_t got = read(ready[0], bytes, sizeof bytes);
    if (got <= 0) break;
    number.append(bytes, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  // The server may still be running here; its id stays set, so the destructor ends it.
  if (number.find('\n') == std::string::npos) {
    error = "Xvfb did not come up; see " + log.string();
    return false;
  }
  // "7\n" from the pipe becomes ":7".
  name_ = ":" + number.substr(0, number.find('\n'));
  width_ = width;
  height_ = height;
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) {
    error = "the harness cannot connect to Xvfb on " + name_;
    return false;
  }
  return true;
}

// The point must lie on the screen: the X server answers a request outside the root window with an
// error, which by default ends the process.
std::optional<std::uint32_t> PrivateDisplay::Pixel(int x, int y) const {
  if (display_ == nullptr) return std::nullopt;
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<std::uint32_t>(pixel & 0xFFFFFF);
}

bool PrivateDisplay::SaveWindowAtCentre(const std::filesystem::path& png) const {
  if (display_ == nullptr) return false;
  const Window root = DefaultRootWindow(display_);
  Window parent = 0, unusedRoot = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root, &unusedRoot, &parent, &children, &count) == 0) return false;
  XWindowAttributes found{};
  bool any = false;
  // Children come bottom first: the last one shown over the centre is on top.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    const int centreX = width_ / 2, centreY = height_ / 2;
    if (centreX >= attributes.x && centreX < attributes.x + attributes.width && centreY >= attributes.y &&
        centreY < attributes.y + attributes.height) {
      found = attributes;
      any = true;
    }
  }
  // Xlib allocated the list; it is null when the root has no children.
  if (children != nullptr) XFree(children);
  if (!any) return false;
  // The part on the screen, read from the root: what the screen shows.
  const int left = std::max(found.x, 0), top = std::max(found.y, 0);
  const int right = std::min(found.x + found.width, width_),
            bottom = std::min(found.y + found.height, height_);
  XImage* image = XGetImage(display_, root, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // This format keeps a pixel as 0xRRGGBB in 32 bits, so the masked X pixels can be stored without
  // conversion.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom - top, 32, SDL_PIXELFORMAT_RGB888);
  bool saved = false;
  if (surface != nullptr) {
    for (int row = 0; row < surface->h; ++row) {
      // The pitch is in bytes, so the row is found through a byte pointer before the cast.
      auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                      row * surface->pitch);
      for (int column = 0; column < surface->w; ++column) {
        pixels[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
      }
    }
    saved = IMG_SavePNG(surface, png.c_str()) == 0;
    SDL_FreeSurface(surface);
  }
  XDestroyImage(image);
  return saved;
}

double PrivateDisplay::ServerCpuSeconds() const {
  return server_ > 0 ? ProcessCpuSeconds(server_) : 0;
}

}  // namespace sidebyside
