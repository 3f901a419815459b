// Lua 5.1 source to a compiled chunk, as luac5.1 writes it (debug information kept), in this interpreter's
// layout or the 32-bit one. The one compiler of the project: the pack tool and the test fixtures use it.
#pragma once

#include <string>
#include <string_view>

#include "libs/luarun/chunk_format.h"

namespace luarun {

// Like luac, a first line starting with '#' is skipped (its line feed kept, so that line numbers hold).
// A chunk compiled already is checked and rewritten in `layout`. `chunkName` is what error messages and
// tracebacks call the chunk ("@Login.lua" for a file). Fails with the compiler's message.
ChunkResult Compile(std::string_view source, const std::string& chunkName,
                    const ChunkLayout& layout = NativeLayout());

}  // namespace luarun
