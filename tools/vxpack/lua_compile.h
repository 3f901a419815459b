// Compiles Lua 5.1 source to a binary chunk with the same Lua the hall runs, as luac5.1 does (debug
// information kept).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxpack {

// False with the compiler's message in `error` when the source does not compile. `chunkName` appears in
// error messages and tracebacks of the chunk.
bool CompileLua(std::string_view source, const std::string& chunkName, std::vector<std::uint8_t>& chunk,
                std::string& error);

}  // namespace vxpack
