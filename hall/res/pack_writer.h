// Builds `.vxp` packs: the header, a directory in the order the entries were added, and the entries' bytes
// back to back right after the directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace res {

class PackWriter {
 public:
  // False when an entry with the same id is already in the pack (names that differ only in the case of A to
  // Z outside double-byte characters, or whose hashes collide).
  bool Add(std::string_view name, std::span<const std::uint8_t> data);
  bool Add(std::string_view name, std::string_view data);
  bool AddId(std::uint32_t id, std::span<const std::uint8_t> data);

  std::size_t EntryCount() const { return ids_.size(); }
  // False when the pack would not fit the format's 32-bit sizes and offsets.
  bool Fits() const;

  std::vector<std::uint8_t> Build() const;
  // Writes the pack through a temporary file in the same folder, renamed over `path` when complete.
  bool Write(const std::filesystem::path& path) const;

 private:
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> sizes_;
  std::vector<std::uint8_t> data_;  // every entry's bytes back to back
  std::unordered_set<std::uint32_t> seen_;
};

}  // namespace res
