/*
 * Hands out zeroed heap blocks and records each by start address and size under one mutex.
 * Allocate, Free and Contains go by that record alone, so a foreign pointer is looked up as a
 * number and not dereferenced.
 */
#include "libs/2dengine/allocator.h"

#include <cstdlib>
#include <iterator>

CVXAllocator* CVXAllocator::GetSingletonPtr() {
  static CVXAllocator allocator;
  return &allocator;
}

void* CVXAllocator::Allocate(std::size_t size) {
  if (size == 0 || size > kMaxBlock) return nullptr;
  std::lock_guard lock(mutex_);
  // The live bytes never exceed the total, so this subtraction cannot wrap, as adding the size to
  // them could.
  if (size > maxTotal_ - liveBytes_) return nullptr;
  void* block = std::calloc(1, size);
  if (block == nullptr) return nullptr;
  blocks_[reinterpret_cast<std::uintptr_t>(block)] = size;
  liveBytes_ += size;
  return block;
}

bool CVXAllocator::Free(void* pointer, std::size_t size) {
  std::lock_guard lock(mutex_);
  auto found = blocks_.find(reinterpret_cast<std::uintptr_t>(pointer));
  if (found == blocks_.end() || found->second != size) return false;
  blocks_.erase(found);
  liveBytes_ -= size;
  std::free(pointer);
  return true;
}

bool CVXAllocator::Contains(const void* pointer, std::size_t length) const {
  std::lock_guard lock(mutex_);
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  auto after = blocks_.upper_bound(address);
  if (after == blocks_.begin()) return false;
  const auto& [start, size] = *std::prev(after);  // the last block starting at or before the address
  const std::uintptr_t offset = address - start;
  // At offset 60 of a 64-byte block 4 bytes fit and 5 do not; subtracting avoids an overflow of
  // offset plus length.
  return offset <= size && length <= size - offset;
}

std::size_t CVXAllocator::LiveBlocks() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

std::size_t CVXAllocator::LiveBytes() const {
  std::lock_guard lock(mutex_);
  return liveBytes_;
}
