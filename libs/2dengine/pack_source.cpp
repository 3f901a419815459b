/*
 * Looks an entry up in memory and lends out its bytes uncopied; a miss leaves both outputs
 * untouched.
 */
#include "libs/2dengine/pack_source.h"

namespace vx2d {

bool MemoryPackSource::Read(std::string_view name, const std::uint8_t** data, std::uint32_t* size) {
  auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  *data = found->second.data();
  *size = static_cast<std::uint32_t>(found->second.size());
  return true;
}

}  // namespace vx2d
