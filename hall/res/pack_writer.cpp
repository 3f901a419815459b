/*
 * Collects entries in memory and lays them out as one pack. Adding keeps ids, sizes and joined
 * bytes in step, so that Build can derive each offset by summing the sizes before it. Write checks
 * the 32-bit limits, builds the image and puts it in place by a rename, so a failed write leaves
 * no half-written pack under the final name.
 */
#include "hall/res/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include "hall/res/pack_loader.h"
#include "platform/little_endian.h"

bool res::PackWriter::Add(std::string_view name, std::span<const std::uint8_t> data) {
  return AddId(NameToId(name), data);
}

bool res::PackWriter::Add(std::string_view name, std::string_view data) {
  return Add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// The id is tested before anything is stored, so a refused entry leaves the pack unchanged.
bool res::PackWriter::AddId(std::uint32_t id, std::span<const std::uint8_t> data) {
  if (!seen_.insert(id).second) return false;
  ids_.push_back(id);
  sizes_.push_back(static_cast<std::uint32_t>(data.size()));
  data_.insert(data_.end(), data.begin(), data.end());
  return true;
}

bool res::PackWriter::Fits() const {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t directory = std::uint64_t{ids_.size()} * vxres::kPackRecordSize;
  // The directory size becomes the data base, and the total of the data bounds every single size
  // and offset, so these two tests cover all the stored 32-bit fields.
  return directory <= kLimit && data_.size() <= kLimit;
}

// Narrows sizes and offsets to 32 bits without a check, so Fits must hold first.
std::vector<std::uint8_t> res::PackWriter::Build() const {
  const auto count = static_cast<std::uint32_t>(ids_.size());
  const std::size_t directoryBytes = ids_.size() * vxres::kPackRecordSize;
  std::vector<std::uint8_t> pack(vxres::kPackHeaderSize + directoryBytes + data_.size(), 0);
  std::copy(std::begin(vxres::kPackMagic), std::end(vxres::kPackMagic), pack.begin());
  platform::WriteU32(pack.data() + 8, count);
  platform::WriteU32(pack.data() + 12,
                     static_cast<std::uint32_t>(directoryBytes));  // data follows the directory
  std::uint8_t* record = pack.data() + vxres::kPackHeaderSize;
  std::uint32_t offset = 0;
  for (std::size_t k = 0; k < ids_.size(); ++k, record += vxres::kPackRecordSize) {
    platform::WriteU32(record, ids_[k]);
    platform::WriteU32(record + 4, sizes_[k]);
    platform::WriteU32(record + 8, offset);
    // Entries of 5 and 3 bytes get offsets 0 and 5.
    offset += sizes_[k];
  }
  // The loop has left `record` just past the directory, where the data begins.
  std::copy(data_.begin(), data_.end(), record);
  return pack;
}

bool res::PackWriter::Write(const std::filesystem::path& path) const {
  if (!Fits()) return false;
  const std::vector<std::uint8_t> pack = Build();
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
  // Buffered bytes may reach the disk only at the close, so its result counts as much as the
  // write's.
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (written && closed) std::filesystem::rename(temporary, path, error);
  if (!written || !closed || error) {
    // May overwrite `error`, which no longer matters because the outcome is already decided.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}
