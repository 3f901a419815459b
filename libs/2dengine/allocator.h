// The engine's block allocator. Scripts hold its blocks as integers, so it knows every live block and refuses
// to free anything it did not hand out (or a block under the wrong size) instead of corrupting the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "vx/build_settings.h"

// The platform's name, which the hall's code is written against.
class CVXAllocator {
 public:
  // Larger requests fail: no script needs more, and a wrong size from a script must not take the memory.
  static constexpr std::size_t kMaxBlock = 64u << 20;

  static CVXAllocator* GetSingletonPtr();

  // All live blocks together stay within this (the script memory ceiling of the build by default), so that
  // scripts asking again and again cannot take the machine's memory either.
  explicit CVXAllocator(std::size_t maxTotal = vx::settings::kScriptMemoryLimitBytes) : maxTotal_(maxTotal) {}

  // A zero-filled block of `size` bytes, or null for 0, for more than kMaxBlock, past the total or when
  // memory runs out.
  void* Allocate(std::size_t size);
  // Frees a block handed out with the same size; anything else is refused and returns false.
  bool Free(void* pointer, std::size_t size);
  // True when [pointer, pointer + length) lies inside one live block.
  bool Contains(const void* pointer, std::size_t length) const;
  std::size_t LiveBlocks() const;
  std::size_t LiveBytes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uintptr_t, std::size_t> blocks_;  // start address -> size
  const std::size_t maxTotal_;
  std::size_t liveBytes_ = 0;
};
