// The single-instance guard: a name that one process at a time can hold, per user. It is an abstract Unix
// socket, so the system releases it when the holder closes it or exits, however it ends, and programs the
// holder starts do not inherit it.
#pragma once

#include <string_view>

namespace platform {

class InstanceGuard {
 public:
  InstanceGuard() = default;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard() { Release(); }

  // True when this process now holds the guard (it was free, or this object holds it already); false when
  // another holder has it. When the system cannot tell, the guard counts as free.
  bool Acquire(std::u16string_view name);
  void Release();
  bool held() const { return socket_ >= 0; }

 private:
  int socket_ = -1;
};

}  // namespace platform
