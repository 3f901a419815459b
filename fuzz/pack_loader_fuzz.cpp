// The pack parser over arbitrary bytes: opening, every lookup, and every load stay inside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hall/res/pack_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVXPFileLoader loader;
  if (!loader.OpenBytes(std::vector<std::uint8_t>(data, data + size))) return 0;
  for (const vxres::PackRecord& record : loader.Records()) {
    const std::uint8_t* entry = nullptr;
    std::uint32_t length = 0;
    if (loader.LoadId(record.id, &entry, &length)) {
      // Compared with what Find gives for the id, not with `record`, so the check does not rely on
      // ids being unique.
      const vxres::PackRecord* found = loader.Find(record.id);
      if (found == nullptr || length != found->size || length > size) __builtin_trap();
      // Volatile, so that the reads are not optimised away and a sanitizer can see one outside the
      // entry.
      volatile std::uint8_t sum = 0;
      for (std::uint32_t k = 0; k < length; ++k) sum = static_cast<std::uint8_t>(sum + entry[k]);
    }
    if (loader.GetSize(record.id) != loader.Find(record.id)->size) __builtin_trap();
  }
  // Reached only for input that opened as a pack; the same bytes then serve as a name.
  NameToId(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
