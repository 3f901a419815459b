// The engine's block allocator. Scripts hold its blocks as integers, so it knows every live block and refuses
// to free anything it did not hand out (or a block under the wrong size) instead of corrupting the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// The platform's name, which the hall's code is written against.
class CVXAllocator {
 public:
  // Larger requests fail: no script needs more, and a wrong size from a script must not take the memory.
  static constexpr std::size_t kMaxBlock = 64u << 20;

  static CVXAllocator* GetSingletonPtr();

  // A zero-filled block of `size` bytes, or null for 0, for more than kMaxBlock or when memory runs out.
  void* Allocate(std::size_t size);
  // Frees a block handed out with the same size; anything else is refused and returns false.
  bool Free(void* pointer, std::size_t size);
  // True when [pointer, pointer + length) lies inside one live block.
  bool Contains(const void* pointer, std::size_t length) const;
  std::size_t LiveBlocks() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uintptr_t, std::size_t> blocks_;  // start address -> size
};
