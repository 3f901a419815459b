/*
 * Holds a per-user name by binding a Unix stream socket to it in the abstract namespace. Acquire
 * hashes the name into an address and keeps the bound descriptor in socket_, and Release closes
 * it. The socket never listens, since the bound address alone is the lock.
 */
#include "platform/instance_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

// "vxclient-guard-<uid>-<FNV-1a of the name's UTF-16 units>"; the uid keeps users apart, as a session's own
// mutex names are.
std::string AbstractName(std::u16string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t unit : name) {
    for (int shift : {0, 8}) {
      hash ^= (unit >> shift) & 0xFF;
      hash *= 0x100000001b3ull;
    }
  }
  // At most 15 + 10 + 1 + 16 = 42 characters, which also leaves room in sun_path for the leading
  // zero.
  char text[80];
  std::snprintf(text, sizeof text, "vxclient-guard-%u-%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

bool InstanceGuard::Acquire(std::u16string_view name) {
  if (socket_ >= 0) return true;
  int candidate = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (candidate < 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string abstract = AbstractName(name);
  std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());  // sun_path[0] = 0: abstract namespace
  // Every byte counted here belongs to an abstract name, so the unused zeros of sun_path must stay
  // out.
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  if (bind(candidate, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    socket_ = candidate;
    return true;
  }
  // Saved first, because close may overwrite errno.
  int error = errno;
  close(candidate);
  // After any other failure the caller may go on, yet held() stays false.
  return error != EADDRINUSE;
}

void InstanceGuard::Release() {
  if (socket_ < 0) return;
  close(socket_);
  socket_ = -1;
}

}  // namespace platform
