/*
 * Turns each message into one cleaned line for standard error and a time-stamped one for the log
 * file, which is opened anew on every call.
 */
#include "update/update_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/paths.h"

namespace update {

namespace {
constexpr std::uintmax_t kLogLimit = 1 << 20;
}

void Log(std::string_view text) {
  // Names from the server may hold anything: control characters never reach the terminal or the file.
  std::string line(text);
  for (char& c : line) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and turn
    // into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::fprintf(stderr, "update: %.*s\n", static_cast<int>(line.size()), line.data());
  const std::filesystem::path file = platform::AppFolderPath() / "update.log";
  std::error_code error;
  // For a missing file file_size returns the largest value, so the error must be tested too.
  const bool full = std::filesystem::file_size(file, error) > kLogLimit && !error;
  std::ofstream out(file, full ? std::ios::trunc : std::ios::app);
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  out << stamp << ' ' << line << '\n';
}

}  // namespace update
