#include "libs/2dengine/allocator.h"

#include <cstdlib>
#include <functional>

CVXAllocator* CVXAllocator::GetSingletonPtr() {
  static CVXAllocator allocator;
  return &allocator;
}

void* CVXAllocator::Allocate(std::size_t size) {
  if (size == 0 || size > kMaxBlock) return nullptr;
  void* block = std::calloc(1, size);
  if (block == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  blocks_[block] = size;
  return block;
}

bool CVXAllocator::Free(void* pointer, std::size_t size) {
  std::lock_guard lock(mutex_);
  auto found = blocks_.find(pointer);
  if (found == blocks_.end() || found->second != size) return false;
  blocks_.erase(found);
  std::free(pointer);
  return true;
}

bool CVXAllocator::Contains(const void* pointer, std::size_t length) const {
  std::lock_guard lock(mutex_);
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  for (const auto& [block, size] : blocks_) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (address >= start && address - start <= size && length <= size - (address - start)) return true;
  }
  return false;
}

std::size_t CVXAllocator::LiveBlocks() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}
