// The objects the script table hands to scripts as integers: memory blocks and open files. Scripts get ids
// from these registries, never addresses or system descriptors, so a wrong, stale or made-up integer is
// refused instead of freeing the engine's memory or closing one of the hall's own files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Blocks of the engine's allocator by id. Ids start at 1 and are never handed out twice.
class ScriptBuffers {
 public:
  static ScriptBuffers& Instance();

  // A zeroed block of `size` bytes; nothing when the allocator refuses it.
  std::optional<std::int32_t> Allocate(std::int64_t size);
  // Frees the block of that id when `size` is the size it was allocated with; false otherwise.
  bool Free(std::int32_t id, std::int64_t size);
  std::size_t LiveCount() const { return blocks_.size(); }

 private:
  struct Block {
    void* memory;
    std::size_t size;
  };
  std::map<std::int32_t, Block> blocks_;
  std::int32_t lastId_ = 0;
};

// Files opened by scripts, by id. -1 stands for no file; ids start at 1 and are never handed out twice.
class ScriptFiles {
 public:
  // A script holding this many open files gets no more, so it cannot take every descriptor of the hall.
  static constexpr std::size_t kMaxOpen = 64;
  static constexpr std::int32_t kNoFile = -1;
  static constexpr std::size_t kMaxStringRead = 65535;

  static ScriptFiles& Instance();

  // Creates or replaces `path` for writing, or opens the existing file for reading; kNoFile on failure.
  std::int32_t Open(const std::filesystem::path& path, bool write);
  // False for an id of no open file.
  bool Close(std::int32_t id);
  // Bytes written: 4, or 0 for an unknown id or a failed write.
  std::int32_t WriteInt(std::int32_t id, std::int32_t value);
  // Writes the bytes and a terminating zero byte; the number written (0 on failure).
  std::int32_t WriteString(std::int32_t id, std::string_view bytes);
  // The little-endian integer read, 0 when 4 bytes could not be read.
  std::int32_t ReadInt(std::int32_t id);
  // Up to `count` bytes (at most kMaxStringRead; nothing for 0 or less).
  std::string ReadString(std::int32_t id, std::int64_t count);
  void CloseAll();
  std::size_t OpenCount() const { return files_.size(); }
  // The files scripts opened for writing or closed after writing since the last call (at most
  // kMaxNotedWrites), so that a watcher of the folder can tell the hall's own writes from a person's edits.
  std::vector<std::filesystem::path> TakeWrites();

 private:
  static constexpr std::size_t kMaxNotedWrites = 1024;
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::FILE* Find(std::int32_t id) const;
  void NoteWrite(const std::filesystem::path& path);

  std::map<std::int32_t, std::unique_ptr<std::FILE, Closer>> files_;
  std::map<std::int32_t, std::filesystem::path> writers_;  // the open files' paths, for those written
  std::vector<std::filesystem::path> writes_;
  std::int32_t lastId_ = 0;
};
