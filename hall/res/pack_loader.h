// The `.vxp` pack reader: a 48-byte header ("PXV\0", entry count, data base), a directory of {id, size,
// offset} records, and the entries' bytes, found by the hash of their names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The id under which a pack stores the entry `name` (ANSI bytes; A to Z count as a to z except as the second
// byte of a double-byte character, which is kept whatever its value; at most the first 256 bytes up to the
// first zero byte take part).
std::uint32_t NameToId(std::string_view name);

namespace vxres {

inline constexpr std::size_t kPackHeaderSize = 48;
inline constexpr std::size_t kPackRecordSize = 12;
inline constexpr std::uint8_t kPackMagic[4] = {0x50, 0x58, 0x56, 0x00};

struct PackRecord {
  std::uint32_t id = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;  // counted from file offset 48 + data base
};

}  // namespace vxres

// Opens one pack and hands out entries by name. Buffers handed out belong to the loader and stay valid and
// unchanged until it is destroyed; each entry is read at most once.
class CVXPFileLoader {
 public:
  CVXPFileLoader() = default;
  CVXPFileLoader(const CVXPFileLoader&) = delete;
  CVXPFileLoader& operator=(const CVXPFileLoader&) = delete;
  virtual ~CVXPFileLoader();

  // A system path (backslashes allowed, matched case-insensitively against what exists).
  bool Open(const std::u16string& path);
  // A path of this machine, taken as it is.
  bool OpenPath(const std::filesystem::path& path);
  // The same parser over bytes held in memory.
  bool OpenBytes(std::vector<std::uint8_t> bytes);

  // False when no entry has the name's id, when `data` is null, or when the entry's bytes do not lie inside
  // the pack.
  bool Load(std::string_view name, const std::uint8_t** data, std::uint32_t* size);
  bool LoadId(std::uint32_t id, const std::uint8_t** data, std::uint32_t* size);
  // The recorded size of the entry with that id, 0 when there is none.
  std::uint32_t GetSize(std::uint32_t id) const;

  bool IsOpen() const { return open_; }
  const std::u16string& Path() const { return path_; }
  std::uint32_t ClaimedEntryCount() const;
  std::uint32_t DataBase() const;
  std::uint64_t PackSize() const { return packSize_; }
  // Every record that lies inside the pack, in directory order, duplicates included.
  const std::vector<vxres::PackRecord>& Records() const { return records_; }
  // The record that `Load` uses for an id (the first of duplicates), or null.
  const vxres::PackRecord* Find(std::uint32_t id) const;
  // Where the entry's bytes begin in the pack (48 + data base + offset).
  static std::uint64_t DataStart(std::uint32_t dataBase, const vxres::PackRecord& record);

 private:
  struct CachedEntry {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
  };

  void Close();
  void IndexRecords();
  std::size_t SlotOf(std::uint32_t id) const;
  // Reads `length` bytes at `offset` of the pack; false on a short read.
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t length);
  bool ParseHeaderAndDirectory();

  bool open_ = false;
  std::u16string path_;
  std::ifstream file_;               // unbuffered: each entry is read once, straight into its own buffer
  std::vector<std::uint8_t> bytes_;  // the pack itself when opened from memory
  std::uint64_t packSize_ = 0;
  std::array<std::uint8_t, vxres::kPackHeaderSize> header_{};
  std::vector<vxres::PackRecord> records_;
  // The directory by id: an open-addressing table of (index into records_) + 1, 0 for a free slot.
  std::vector<std::uint32_t> slots_;
  std::unordered_map<std::uint32_t, CachedEntry> cache_;
};
