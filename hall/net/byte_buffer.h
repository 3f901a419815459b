// A growable byte buffer with free read and write positions: the storage of every packet body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CByteBuffer {
 public:
  // The most a buffer grows to: what the framing of a received packet allows. A write that would go beyond
  // writes nothing, so that a wild write position cannot exhaust memory.
  static constexpr std::size_t kMaxSize = 4 * 1024 * 1024;

  CByteBuffer() = default;
  // Storage of `initialSize` zero bytes, both positions 0.
  explicit CByteBuffer(std::size_t initialSize) : storage_(initialSize) {}

  // Writes n bytes at writePos, first growing the storage (zero-filled) to writePos + n, then advances
  // writePos. Overwriting inside the storage never shrinks it. False, and nothing written, beyond kMaxSize.
  bool Write(const void* data, std::size_t n);
  // Writes n zero bytes the same way.
  bool WriteZeros(std::size_t n);
  // Copies n bytes from readPos and advances readPos by n; bytes beyond the storage read as zero.
  void Read(void* destination, std::size_t n);

  std::uint32_t ReadPos() const { return readPos_; }
  std::uint32_t WritePos() const { return writePos_; }
  // Positions are free: nothing checks them against the size.
  void SetReadPos(std::uint32_t position) { readPos_ = position; }
  void SetWritePos(std::uint32_t position) { writePos_ = position; }

  std::size_t Size() const { return storage_.size(); }
  std::span<const std::uint8_t> Bytes() const { return storage_; }
  std::span<std::uint8_t> MutableBytes() { return storage_; }

 private:
  // The write window of n bytes at writePos, grown as needed; null beyond kMaxSize.
  std::uint8_t* Reserve(std::size_t n);

  std::uint32_t readPos_ = 0;
  std::uint32_t writePos_ = 0;
  std::vector<std::uint8_t> storage_;
};
