/*
 * Compares a pack's directory with the real file size and collects one sentence for each mismatch,
 * going on after the first so that a single run shows them all.
 */
#include "tools/vxpack/pack_check.h"

#include <cstdio>
#include <unordered_map>

#include "hall/res/pack_loader.h"

namespace vxpack {
namespace {

// Cuts the text at 255 characters. The values pass through C varargs, so their types must match
// the format, which is why 64-bit numbers are cast first.
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::vector<std::string> CheckPack(const CVXPFileLoader& pack) {
  std::vector<std::string> problems;
  const std::uint64_t size = pack.PackSize();
  if (size < vxres::kPackHeaderSize) {
    problems.push_back(Format("the file is %llu bytes long, shorter than the 48-byte header",
                              static_cast<unsigned long long>(size)));
  }
  const auto& records = pack.Records();
  if (records.size() < pack.ClaimedEntryCount()) {
    problems.push_back(Format("the header claims %u directory records but the file holds %zu",
                              pack.ClaimedEntryCount(), records.size()));
  }
  std::unordered_map<std::uint32_t, std::size_t> firstIndex;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const vxres::PackRecord& record = records[k];
    const std::uint64_t start = CVXPFileLoader::DataStart(pack.DataBase(), record);
    // The first test keeps size - start from wrapping below zero. With a file of 100 bytes, a
    // start of 90 and a size of 20, 20 > 10 is reported.
    if (start > size || record.size > size - start) {
      problems.push_back(Format(
          "record %zu (id %08X): %u bytes at %llu run past the end of the file (%llu bytes)", k, record.id,
          record.size, static_cast<unsigned long long>(start), static_cast<unsigned long long>(size)));
    }
    // try_emplace keeps the first index, so a third record with the id is also compared with the
    // first.
    const auto [first, added] = firstIndex.try_emplace(record.id, k);
    if (!added) {
      problems.push_back(Format("record %zu has the same id %08X as record %zu and is never read", k,
                                record.id, first->second));
    }
  }
  return problems;
}

}  // namespace vxpack
