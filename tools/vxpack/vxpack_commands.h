// The pack maker's commands:
//   vxpack create [--32-bit] OUT.vxp DIR   every file below DIR becomes an entry named by its relative path
//                                      with backslashes; .lua files are compiled and stored under the .luac
//                                      name, for this interpreter or (--32-bit) for the 32-bit Windows client;
//                                      a link to a file outside DIR is refused
//   vxpack list PACK [NAME...]         id, size, offset and, where known, the name of every record
//   vxpack extract PACK [NAME...] -o DIR   the named entries (all named ones when none is given) into DIR
//   vxpack verify PACK                 header, directory and entries inside the file, duplicate ids, compiled
//                                      chunks that the hall would refuse
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vxpack {

// An entry that `create` adds to every pack: the names of the other entries, one a line, so that `list` and
// `extract` know them. Readers that look entries up by name never see it.
inline constexpr char kNameIndexEntry[] = ".vxpack-names";

// Runs one command (`args` without the program name); 0 on success, 1 on failure, 2 on a usage error.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vxpack
