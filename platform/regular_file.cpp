#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool Refuse(std::string* problem, std::string reason) {
  if (problem != nullptr) *problem = std::move(reason);
  return false;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, std::size_t maxSize,
                     std::string* problem) {
  bytes.clear();
  // O_NONBLOCK: opening a named pipe does not wait for its writer; the file type is checked before any read.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return Refuse(problem, errno == ENOENT ? "no such file" : std::strerror(errno));
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return Refuse(problem, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return Refuse(problem, "not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > maxSize)
    return Refuse(problem, "larger than " + std::to_string(maxSize) + " bytes");
  // One byte more than the size shows a file that grew since fstat.
  bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t done = 0;
  while (true) {
    const ssize_t count = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Refuse(problem, std::strerror(errno));
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
    if (done > maxSize) {
      bytes.clear();
      return Refuse(problem, "larger than " + std::to_string(maxSize) + " bytes");
    }
    if (done == bytes.size()) bytes.resize(std::min(maxSize + 1, bytes.size() * 2));
  }
  bytes.resize(done);
  return true;
}

}  // namespace platform
