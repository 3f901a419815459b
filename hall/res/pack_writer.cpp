#include "hall/res/pack_writer.h"

#include <cstdio>
#include <limits>
#include <system_error>

#include "hall/res/little_endian.h"
#include "hall/res/pack_loader.h"

bool CVXPackWriter::Add(std::string_view name, std::span<const std::uint8_t> data) {
  return AddId(NameToId(name), data);
}

bool CVXPackWriter::Add(std::string_view name, std::string_view data) {
  return Add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

bool CVXPackWriter::AddId(std::uint32_t id, std::span<const std::uint8_t> data) {
  if (!seen_.insert(id).second) return false;
  ids_.push_back(id);
  sizes_.push_back(static_cast<std::uint32_t>(data.size()));
  data_.insert(data_.end(), data.begin(), data.end());
  return true;
}

bool CVXPackWriter::Fits() const {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t directory = std::uint64_t{ids_.size()} * vxres::kPackRecordSize;
  return directory <= kLimit && data_.size() <= kLimit;
}

std::vector<std::uint8_t> CVXPackWriter::Build() const {
  const auto count = static_cast<std::uint32_t>(ids_.size());
  std::vector<std::uint8_t> pack;
  pack.reserve(vxres::kPackHeaderSize + count * vxres::kPackRecordSize + data_.size());
  pack.insert(pack.end(), std::begin(vxres::kPackMagic), std::end(vxres::kPackMagic));
  vxres::AppendU32(pack, 0);
  vxres::AppendU32(pack, count);
  vxres::AppendU32(pack,
                   count * static_cast<std::uint32_t>(vxres::kPackRecordSize));  // data follows the directory
  pack.resize(vxres::kPackHeaderSize, 0);
  std::uint32_t offset = 0;
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    vxres::AppendU32(pack, ids_[k]);
    vxres::AppendU32(pack, sizes_[k]);
    vxres::AppendU32(pack, offset);
    offset += sizes_[k];
  }
  pack.insert(pack.end(), data_.begin(), data_.end());
  return pack;
}

bool CVXPackWriter::Write(const std::filesystem::path& path) const {
  if (!Fits()) return false;
  const std::vector<std::uint8_t> pack = Build();
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (written && closed) std::filesystem::rename(temporary, path, error);
  if (!written || !closed || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}
