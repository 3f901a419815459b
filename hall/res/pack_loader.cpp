/*
 * Hashes entry names to 32-bit ids and serves the entries of one pack from a file or from memory.
 * Both ways of opening set the pack size first and then share one parser, because ReadAt checks
 * each range against that size and picks the source by whether the file is open. The directory
 * stays in its stored order, with a hash table beside it that maps an id to its record. Loading
 * looks the id up, reads the bytes on the first request and answers later ones from the cache.
 */
#include "hall/res/pack_loader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/little_endian.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kHashedBytes = 256;
constexpr std::size_t kMaxNameWords = kHashedBytes / 4;

}  // namespace

// "abc" fills one word, 0x00636261, padded by the zeroed array, and goes through three rounds with
// the two fixed words. An empty name hashes the fixed words alone. A change to any constant or
// step here changes the ids, and existing packs would no longer match their names.
std::uint32_t NameToId(std::string_view name) {
  // Bytes up to the first zero, at most 256 of them, with A to Z lowered outside double-byte characters, read
  // as little-endian words and followed by two fixed words; room for 64 words of text and the two.
  std::array<std::uint8_t, 4 * (kMaxNameWords + 2)> bytes{};
  std::size_t length = std::min(name.size(), kHashedBytes);
  // An empty view may hold a null pointer, which memchr and memcpy must not be given even for zero
  // bytes.
  if (length != 0) {
    if (const void* zero = std::memchr(name.data(), 0, length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(zero) - name.data());
    }
    std::memcpy(bytes.data(), name.data(), length);
  }
  for (std::size_t k = 0; k < length; ++k) {
    const std::uint8_t byte = bytes[k];
    // The second byte of a double-byte character stays as it is, even where it reads as A to Z. ASCII bytes
    // never lead one, and skipping the look-up for them keeps the common names as fast as before.
    if (byte >= 0x80 && platform::IsAnsiLeadByte(byte)) {
      // Together with the loop's own step this passes over both bytes; a lead byte in last place
      // simply ends the loop.
      ++k;
      continue;
    }
    // The cast makes bytes below 'A' wrap to large values, so one comparison tests both ends: '@'
    // gives 255, 'A' 0, 'Z' 25 and '[' 26.
    bytes[k] = static_cast<std::uint8_t>(byte + (static_cast<std::uint8_t>(byte - 'A') < 26 ? 'a' - 'A' : 0));
  }
  // Rounds up to whole words. The longest text, 256 bytes, gives 64, and the fixed words then fill
  // the last eight bytes of the array.
  const std::size_t count = (length + 3) / 4;
  platform::WriteU32(bytes.data() + 4 * count, 0x9BE74448u);
  platform::WriteU32(bytes.data() + 4 * count + 4, 0x66F42C48u);

  std::uint32_t v = 0xF4FA8928u;
  std::uint32_t x = 0x37A8470Eu;
  std::uint32_t y = 0x7758B42Bu;
  for (std::size_t k = 0; k < count + 2; ++k) {
    const std::uint32_t w = platform::ReadU32(bytes.data() + 4 * k);
    v = std::rotl(v, 1);
    const std::uint32_t t = 0x267B0B11u ^ v;
    x ^= w;
    y ^= w;
    // Each half gets its multiplier from the other half, so both are computed before x or y
    // changes. The OR sets bit 0 and the AND leaves it, so neither multiplier can be zero.
    const std::uint32_t a = ((t + y) | 0x02040801u) & 0xBFEF7FDFu;
    const std::uint32_t b = ((t + x) | 0x00804021u) & 0x7DFEFBFFu;

    const std::uint64_t px = static_cast<std::uint64_t>(x) * a;
    const std::uint32_t low1 = static_cast<std::uint32_t>(px);
    const std::uint32_t high1 = static_cast<std::uint32_t>(px >> 32);
    // Folds the 64-bit product into 32 bits, adding one more when the high half is not zero; the
    // next line adds the carry back in. Low 0xFFFFFFFF and high 1 sum to 0x100000001, which gives
    // 2.
    const std::uint64_t sumX = std::uint64_t{low1} + high1 + (high1 != 0 ? 1 : 0);
    x = static_cast<std::uint32_t>(sumX) + static_cast<std::uint32_t>(sumX >> 32);

    const std::uint64_t py = static_cast<std::uint64_t>(y) * b;
    const std::uint32_t low2 = static_cast<std::uint32_t>(py);
    const std::uint32_t high2 = static_cast<std::uint32_t>(py >> 32);
    // Here the high half counts twice. The shift is done in 32 bits, so the bit it drops is added
    // back at the bottom: a high half of 0x80000001 adds 2 + 1. A carry out of this sum counts
    // twice as well.
    const std::uint64_t sumY = std::uint64_t{low2} + (high2 << 1) + (high2 >> 31);
    y = static_cast<std::uint32_t>(sumY) + 2 * static_cast<std::uint32_t>(sumY >> 32);
  }
  return x ^ y;
}

CVXPFileLoader::~CVXPFileLoader() = default;

void CVXPFileLoader::Close() {
  open_ = false;
  path_.clear();
  file_.close();
  // Closing a stream that is not open sets its fail bit, which is removed here.
  file_.clear();
  bytes_.clear();
  packSize_ = 0;
  header_.fill(0);
  records_.clear();
  slots_.clear();
  // The cache is keyed by id alone, so entries left in it would answer for the next pack.
  cache_.clear();
}

bool CVXPFileLoader::Open(const std::u16string& path) {
  if (!OpenPath(platform::ResolveWide(path))) return false;
  // Replaces the resolved path that OpenPath stored with the caller's own spelling.
  path_ = path;
  return true;
}

bool CVXPFileLoader::OpenPath(const std::filesystem::path& path) {
  Close();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return false;
  // Has to come before the open, since a library may ignore the request once the file is open.
  file_.rdbuf()->pubsetbuf(nullptr, 0);
  file_.open(path, std::ios::binary);
  if (!file_.is_open()) return false;
  packSize_ = size;
  if (!ParseHeaderAndDirectory()) {
    Close();
    return false;
  }
  path_ = path.u16string();
  return true;
}

bool CVXPFileLoader::OpenBytes(std::vector<std::uint8_t> bytes) {
  Close();
  bytes_ = std::move(bytes);
  packSize_ = bytes_.size();
  if (!ParseHeaderAndDirectory()) {
    Close();
    return false;
  }
  return true;
}

bool CVXPFileLoader::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t length) {
  // Comes before the range check on purpose: a pack shorter than its header asks for zero
  // directory bytes at offset 48, beyond its end, and must still open.
  if (length == 0) return true;
  // Subtracting only after the offset is known to be inside keeps the test from wrapping. With 100
  // bytes, offset 90 and length 20, 20 exceeds the 10 left.
  if (offset > packSize_ || length > packSize_ - offset) return false;
  if (!file_.is_open()) {
    std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }
  // A short read leaves fail bits behind that would make every later seek fail.
  file_.clear();
  if (!file_.seekg(static_cast<std::streamoff>(offset))) return false;
  return file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length)).gcount() ==
         static_cast<std::streamsize>(length);
}

bool CVXPFileLoader::ParseHeaderAndDirectory() {
  // A pack shorter than its header opens with the missing header bytes as zero, so without entries.
  const std::size_t headerBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(packSize_, vxres::kPackHeaderSize));
  if (headerBytes < sizeof vxres::kPackMagic || !ReadAt(0, header_.data(), headerBytes)) return false;
  if (!std::equal(std::begin(vxres::kPackMagic), std::end(vxres::kPackMagic), header_.begin())) return false;

  // Only whole records that lie inside the pack are read, however many the header claims.
  const std::uint64_t directoryRoom = packSize_ - headerBytes;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(ClaimedEntryCount(), directoryRoom / vxres::kPackRecordSize));
  std::vector<std::uint8_t> directory(count * vxres::kPackRecordSize);
  if (!ReadAt(vxres::kPackHeaderSize, directory.data(), directory.size())) return false;

  records_.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* record = directory.data() + k * vxres::kPackRecordSize;
    records_[k] = {platform::ReadU32(record), platform::ReadU32(record + 4), platform::ReadU32(record + 8)};
  }
  IndexRecords();
  open_ = true;
  return true;
}

// Returns the slot that holds `id` or else the free slot where it would go. Needs a table whose
// size is a power of two and which has a free slot, or the probing would not end.
std::size_t CVXPFileLoader::SlotOf(std::uint32_t id) const {
  // Ids are hashes already; the multiplication spreads ids that differ only in their high bits.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = (id * 0x9E3779B1u) & mask;
  while (slots_[slot] != 0 && records_[slots_[slot] - 1].id != id) slot = (slot + 1) & mask;
  return slot;
}

void CVXPFileLoader::IndexRecords() {
  // Keeps the table at most half full: 8 records get 16 slots, 9 get 32.
  std::size_t capacity = 16;
  while (capacity < 2 * records_.size()) capacity *= 2;
  slots_.assign(capacity, 0);
  for (std::size_t k = 0; k < records_.size(); ++k) {
    std::uint32_t& slot = slots_[SlotOf(records_[k].id)];
    if (slot == 0) slot = static_cast<std::uint32_t>(k + 1);  // of duplicate ids the first stays
  }
}

std::uint32_t CVXPFileLoader::ClaimedEntryCount() const {
  return platform::ReadU32(header_.data() + 8);
}

std::uint32_t CVXPFileLoader::DataBase() const {
  return platform::ReadU32(header_.data() + 12);
}

// Added in 64 bits, so a huge offset stays beyond the pack instead of wrapping to a place inside
// it.
std::uint64_t CVXPFileLoader::DataStart(std::uint32_t dataBase, const vxres::PackRecord& record) {
  return vxres::kPackHeaderSize + std::uint64_t{dataBase} + record.offset;
}

const vxres::PackRecord* CVXPFileLoader::Find(std::uint32_t id) const {
  if (slots_.empty()) return nullptr;
  const std::uint32_t slot = slots_[SlotOf(id)];
  return slot == 0 ? nullptr : &records_[slot - 1];
}

// Reads the directory only, so an entry whose bytes lie outside the pack still reports its size,
// and 0 can also mean an empty entry.
std::uint32_t CVXPFileLoader::GetSize(std::uint32_t id) const {
  const vxres::PackRecord* record = Find(id);
  return record == nullptr ? 0 : record->size;
}

bool CVXPFileLoader::Load(std::string_view name, const std::uint8_t** data, std::uint32_t* size) {
  return LoadId(NameToId(name), data, size);
}

// On failure neither `data` nor `size` is written.
bool CVXPFileLoader::LoadId(std::uint32_t id, const std::uint8_t** data, std::uint32_t* size) {
  if (data == nullptr) return false;
  const vxres::PackRecord* record = Find(id);
  if (record == nullptr) return false;
  auto cached = cache_.find(id);
  if (cached == cache_.end()) {
    const std::uint64_t start = DataStart(DataBase(), *record);
    if (start > packSize_ || record->size > packSize_ - start) return false;
    // At least one byte, so that an empty entry still gets a buffer of its own.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
                                               std::uint8_t[std::max<std::uint32_t>(record->size, 1)]);
    if (!buffer) return false;
    if (!ReadAt(start, buffer.get(), record->size)) return false;
    // Cached only after a complete read, so a failed one is tried again next time. The map may
    // rehash, but the buffers stay where they are on the heap.
    cached = cache_.emplace(id, CachedEntry{std::move(buffer), record->size}).first;
  }
  *data = cached->second.data.get();
  if (size != nullptr) *size = cached->second.size;
  return true;
}
