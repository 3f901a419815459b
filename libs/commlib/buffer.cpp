/*
 * Keeps message bytes in a vector whose size is the room available, while used_ marks how much of
 * it is message. Allocate hands out a raw pointer from the shared free list, or a new buffer when
 * the list is empty, and Release passes it back through GiveBack; in between the caller holds it.
 * The lock covers the free list alone, so one buffer is for one thread at a time.
 */
#include "libs/commlib/buffer.h"

#include <algorithm>
#include <cstring>

namespace commlib {
namespace {

// The pool keeps at most this many idle buffers, and trims an idle buffer that grew beyond kTrimAbove.
constexpr std::size_t kMaxIdleBuffers = 256;
constexpr std::size_t kTrimAbove = 64 * 1024;

}  // namespace

std::uint8_t* Buffer::GetWriteBufferPtr(std::size_t offset) {
  const std::size_t wanted = std::max(kInitialRoom, offset + 1);
  // Growing may move the storage, so pointers obtained earlier are no longer valid. used_ stays as
  // it was until Use sets it.
  if (storage_.size() < wanted) storage_.resize(wanted);
  return storage_.data() + offset;
}

void Buffer::Use(std::size_t n) {
  if (storage_.size() < n) storage_.resize(n);
  used_ = n;
}

void Buffer::AddData(const void* data, std::size_t n) {
  if (n == 0) return;
  // At least doubling keeps many small appends cheap: 3 more bytes on 1024 full ones ask for
  // max(1027, 2048) = 2048.
  if (storage_.size() < used_ + n) storage_.resize(std::max(used_ + n, storage_.size() * 2));
  std::memcpy(storage_.data() + used_, data, n);
  used_ += n;
}

const std::uint8_t* Buffer::GetReadBufferPtr(std::size_t offset) const {
  return offset <= storage_.size() ? storage_.data() + offset : nullptr;
}

void Buffer::Release() {
  if (pooled_) BufferAllocator::GetInstance().GiveBack(this);
}

void Buffer::Assign(std::span<const std::uint8_t> bytes) {
  if (storage_.size() < bytes.size()) storage_.resize(bytes.size());
  if (!bytes.empty()) std::memcpy(storage_.data(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

BufferAllocator& BufferAllocator::GetInstance() {
  // Never destroyed: buffers may be given back by threads that outlive static destruction.
  static BufferAllocator* const instance = new BufferAllocator;
  return *instance;
}

Buffer* BufferAllocator::Allocate(int /*level*/) {
  std::unique_ptr<Buffer> buffer;
  {
    std::lock_guard lock(lock_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!buffer) {
    buffer = std::make_unique<Buffer>();
    buffer->pooled_ = true;
  }
  buffer->used_ = 0;
  if (buffer->storage_.size() < Buffer::kInitialRoom) buffer->storage_.resize(Buffer::kInitialRoom);
  std::memset(buffer->storage_.data(), 0, Buffer::kInitialRoom);
  return buffer.release();
}

void BufferAllocator::GiveBack(Buffer* buffer) {
  // Owned from the first line, so a buffer that finds the list full is freed on return.
  std::unique_ptr<Buffer> owned(buffer);
  if (owned->storage_.size() > kTrimAbove) {
    owned->storage_.resize(Buffer::kInitialRoom);
    owned->storage_.shrink_to_fit();
  }
  std::lock_guard lock(lock_);
  if (free_.size() < kMaxIdleBuffers) free_.push_back(std::move(owned));
}

}  // namespace commlib
