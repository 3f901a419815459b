/*
 * Follows a growing file by remembering how far it has been read: each Copy compares the file's
 * size with that offset, then writes and returns what lies beyond it.
 */
#include "tools/hallrun/log_follower.h"

#include <memory>
#include <system_error>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

LogFollower::LogFollower(std::filesystem::path file, std::FILE* out) : file_(std::move(file)), out_(out) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_, error);
  // A log that does not exist yet is followed from 0, so all of it is copied once it appears.
  offset_ = error ? 0 : size;
}

std::string LogFollower::Copy() {
  std::string copied;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_, error);
  if (error || size == offset_) return copied;
  if (size < offset_) offset_ = 0;  // the log was started afresh
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file_.c_str(), "rb"));
  if (in == nullptr || std::fseek(in.get(), static_cast<long>(offset_), SEEK_SET) != 0) return copied;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    std::fwrite(buffer, 1, read, out_);
    copied.append(buffer, read);
    // Counts the bytes really read, not the size measured above, so text appended during the copy
    // is not repeated by the next call.
    offset_ += read;
  }
  std::fflush(out_);
  return copied;
}
