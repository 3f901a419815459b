// Growable byte buffers for messages, handed out by a process-wide pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace commlib {

// The only level the hall asks for; every level gives the same kind of buffer.
enum BUFFER_LEVEL : int { BUFFER_LEVEL_DEFAULT = 0 };

class Buffer {
 public:
  // Bytes a fresh buffer offers from offset 0 without growing: enough for every hand-built message.
  static constexpr std::size_t kInitialRoom = 1024;

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Room to write at `offset`: at least kInitialRoom bytes from offset 0, and at least up to offset + 1.
  std::uint8_t* GetWriteBufferPtr(std::size_t offset);
  // Sets the used length (growing, zero-filled, when it is beyond the storage).
  void Use(std::size_t n);
  // Appends n bytes after the used ones.
  void AddData(const void* data, std::size_t n);
  // The bytes from `offset` on; null when offset is beyond the storage.
  const std::uint8_t* GetReadBufferPtr(std::size_t offset) const;
  std::size_t GetUsed() const { return used_; }
  std::span<const std::uint8_t> Used() const { return {storage_.data(), used_}; }

  // Gives a pooled buffer back to its pool (it must not be used afterwards); does nothing for any other
  // buffer.
  void Release();

  // Replaces the contents with `bytes`, keeping the storage for the next time (the socket's receive buffer).
  void Assign(std::span<const std::uint8_t> bytes);

 private:
  friend class BufferAllocator;
  std::vector<std::uint8_t> storage_;
  std::size_t used_ = 0;
  bool pooled_ = false;
};

class BufferAllocator {
 public:
  static BufferAllocator& GetInstance();

  // An empty buffer (used length 0, its first kInitialRoom bytes zero), to be given back with Release.
  Buffer* Allocate(int level = BUFFER_LEVEL_DEFAULT);

 private:
  friend class Buffer;
  void GiveBack(Buffer* buffer);

  std::mutex lock_;
  std::vector<std::unique_ptr<Buffer>> free_;
};

}  // namespace commlib
