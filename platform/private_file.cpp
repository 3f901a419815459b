#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// A new file opened for writing with the owner's bits only; -1 on failure. The umask can only take bits
// away, so the mode is set again for a umask that took the owner's own.
int OpenPrivate(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return -1;
  if (fchmod(fd, kOwnerOnly) != 0) {
    close(fd);
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Flushes a folder's entries, so that a rename in it is on disk.
bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

bool CreatePrivateFile(const std::filesystem::path& path) {
  const int fd = OpenPrivate(path);
  if (fd < 0) return false;
  return close(fd) == 0;
}

bool ReplacePrivateFile(const std::filesystem::path& path, const std::filesystem::path& temporary,
                        std::span<const std::uint8_t> bytes) {
  const int fd = OpenPrivate(temporary);
  if (fd < 0) return false;
  bool done = WriteAll(fd, bytes) && fsync(fd) == 0;
  done = close(fd) == 0 && done;
  done = done && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!done) {
    unlink(temporary.c_str());
    return false;
  }
  // The new contents are in place; a folder that cannot be flushed does not undo that.
  SyncFolder(path.parent_path());
  return true;
}

}  // namespace platform
