/*
 * Keeps the memory blocks and files of scripts behind integer ids, in two process-wide registries
 * that map an id to its object. Each operation looks the id up first and answers with its failure
 * value when it is not there. The id counters only rise, so an id that was closed or freed stays
 * refused. Files opened for writing also have their paths noted, on opening and on closing, until
 * TakeWrites collects them. Neither registry locks its maps, so calls must not overlap between
 * threads.
 */
#include "hall/script/script_handles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "libs/2dengine/allocator.h"

ScriptBuffers& ScriptBuffers::Instance() {
  static ScriptBuffers buffers;
  return buffers;
}

std::optional<std::int32_t> ScriptBuffers::Allocate(std::int64_t size) {
  // The sign is tested before the cast, since -5 would turn into a huge unsigned number. A size of
  // exactly kMaxBlock passes.
  if (size <= 0 || static_cast<std::uint64_t>(size) > CVXAllocator::kMaxBlock) return std::nullopt;
  // Stops at the last id instead of overflowing and meeting ids already given out.
  if (lastId_ == INT32_MAX) return std::nullopt;
  void* memory = CVXAllocator::GetSingletonPtr()->Allocate(static_cast<std::size_t>(size));
  if (memory == nullptr) return std::nullopt;
  // The counter moves only once the memory is there, so a refused request uses up no id.
  blocks_[++lastId_] = {memory, static_cast<std::size_t>(size)};
  return lastId_;
}

bool ScriptBuffers::Free(std::int32_t id, std::int64_t size) {
  const auto found = blocks_.find(id);
  // A wrong size leaves the block alive, and it can still be freed with the right one.
  if (found == blocks_.end() || static_cast<std::int64_t>(found->second.size) != size) return false;
  CVXAllocator::GetSingletonPtr()->Free(found->second.memory, found->second.size);
  blocks_.erase(found);
  return true;
}

ScriptFiles& ScriptFiles::Instance() {
  static ScriptFiles files;
  return files;
}

std::int32_t ScriptFiles::Open(const std::filesystem::path& path, bool write) {
  if (files_.size() >= kMaxOpen || lastId_ == INT32_MAX) return kNoFile;
  // Not inherited by programs the hall starts; a file opened for writing is not shared, as the system's was.
  // The file is emptied only once the lock is held, so a refused second writer leaves it as it was.
  // Opened without blocking and kept only when it is a regular file: a named pipe would wait for its other
  // end, a device may never end.
  const int descriptor = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644)
                               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return kNoFile;
  struct stat status {};
  // The check looks at the open descriptor, not the path, so it judges the very file that will be
  // used. Blocking mode is then restored for the reads and writes that follow.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return kNoFile;
  }
  // The lock belongs to this opening of the file, so a second writer is refused even within the
  // same process. Readers take no lock and may open a file being written.
  if (write && (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(descriptor, 0) != 0)) {
    ::close(descriptor);
    return kNoFile;
  }
  // From here the stream owns the descriptor and closing the stream closes both; only the failure
  // paths close it by hand.
  std::FILE* file = ::fdopen(descriptor, write ? "wb" : "rb");
  if (file == nullptr) {
    ::close(descriptor);
    return kNoFile;
  }
  files_[++lastId_].reset(file);
  if (write) {
    writers_[lastId_] = path;
    // Opening has already created or emptied the file, which is a change even if nothing gets
    // written.
    NoteWrite(path);
  }
  return lastId_;
}

std::FILE* ScriptFiles::Find(std::int32_t id) const {
  const auto found = files_.find(id);
  return found == files_.end() ? nullptr : found->second.get();
}

bool ScriptFiles::Close(std::int32_t id) {
  // Erasing closes the stream, which flushes it, so the path is noted after the last change to the
  // file.
  if (files_.erase(id) == 0) return false;
  if (const auto writer = writers_.find(id); writer != writers_.end()) {
    NoteWrite(writer->second);
    writers_.erase(writer);
  }
  return true;
}

void ScriptFiles::NoteWrite(const std::filesystem::path& path) {
  // Repeats are kept: one file opened and closed for writing gives two entries. Paths beyond the
  // limit are dropped.
  if (writes_.size() < kMaxNotedWrites) writes_.push_back(path);
}

std::vector<std::filesystem::path> ScriptFiles::TakeWrites() {
  return std::exchange(writes_, {});
}

std::int32_t ScriptFiles::WriteInt(std::int32_t id, std::int32_t value) {
  std::FILE* file = Find(id);
  if (file == nullptr) return 0;
  const auto bits = static_cast<std::uint32_t>(value);
  // The lowest byte goes first on any machine: -2 is written as FE FF FF FF.
  const std::array<unsigned char, 4> bytes = {
      static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
      static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  // Flushing at once lets a full disk show up in this call's result rather than at closing.
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 ? 4 : 0;
}

std::int32_t ScriptFiles::WriteString(std::int32_t id, std::string_view bytes) {
  std::FILE* file = Find(id);
  if (file == nullptr) return 0;
  std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The one byte written here is the literal's own terminator, so "ab" counts 3. After a short
  // write it is left out.
  if (written == bytes.size()) written += std::fwrite("", 1, 1, file);
  if (std::fflush(file) != 0) return 0;
  return static_cast<std::int32_t>(written);
}

std::int32_t ScriptFiles::ReadInt(std::int32_t id) {
  std::FILE* file = Find(id);
  std::array<unsigned char, 4> bytes{};
  // A stored 0 and a failed read give the same answer.
  if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return 0;
  // The top byte is made unsigned before the shift, because it may reach the sign bit of an int.
  return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string ScriptFiles::ReadString(std::int32_t id, std::int64_t count) {
  std::FILE* file = Find(id);
  if (file == nullptr || count <= 0) return {};
  // The count is capped before the buffer is made, so a huge request costs at most kMaxStringRead
  // bytes.
  std::string bytes(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), kMaxStringRead), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

void ScriptFiles::CloseAll() {
  // Streams are closed before the paths are noted, as in Close. `lastId_` is kept, so old ids do
  // not come back to life.
  files_.clear();
  for (const auto& [id, path] : writers_) NoteWrite(path);
  writers_.clear();
}
