/*
 * Copies bytes into and out of a growable vector at two independent 32-bit positions. Both writers
 * take their window from Reserve and advance only when it succeeds, while reading never grows the
 * storage.
 */
#include "hall/net/byte_buffer.h"

#include <algorithm>
#include <cstring>

std::uint8_t* CByteBuffer::Reserve(std::size_t n) {
  // The sum is 64-bit, so a write position near 2^32 exceeds the limit instead of wrapping to a
  // small end.
  const std::uint64_t end = std::uint64_t{writePos_} + n;
  if (end > kMaxSize) return nullptr;
  if (storage_.size() < end) {
    // Doubling keeps a packet built field by field at one growth per field at most, amortised far less.
    if (storage_.capacity() < end) storage_.reserve(std::max<std::size_t>(end, storage_.capacity() * 2));
    storage_.resize(end);
  }
  return storage_.data() + writePos_;
}

bool CByteBuffer::Write(const void* data, std::size_t n) {
  std::uint8_t* at = Reserve(n);
  if (at == nullptr) return false;
  if (n != 0) std::memcpy(at, data, n);
  writePos_ += static_cast<std::uint32_t>(n);
  return true;
}

bool CByteBuffer::WriteZeros(std::size_t n) {
  std::uint8_t* at = Reserve(n);
  if (at == nullptr) return false;
  if (n != 0) std::memset(at, 0, n);
  writePos_ += static_cast<std::uint32_t>(n);
  return true;
}

void CByteBuffer::Read(void* destination, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(destination);
  // With 10 bytes stored and readPos_ at 8, a 4-byte read copies 2, zeroes 2 and leaves readPos_
  // at 12.
  const std::size_t available = readPos_ < storage_.size() ? storage_.size() - readPos_ : 0;
  const std::size_t copied = std::min(n, available);
  if (copied != 0) std::memcpy(out, storage_.data() + readPos_, copied);
  if (n != copied) std::memset(out + copied, 0, n - copied);
  readPos_ += static_cast<std::uint32_t>(n);
}
