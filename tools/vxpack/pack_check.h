// The checks of `vxpack verify`: everything a reader relies on, reported as readable problems.
#pragma once

#include <string>
#include <vector>

class CVXPFileLoader;

namespace vxpack {

// Problems of an opened pack: a directory that claims more records than the file holds, entries whose bytes
// lie outside the file, records that share an id (only the first is ever read). Empty when the pack is sound.
std::vector<std::string> CheckPack(const CVXPFileLoader& pack);

}  // namespace vxpack
