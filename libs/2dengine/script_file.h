// Helpers for text values of scripts and for list files of scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "libs/2dengine/value_types.h"

struct lua_State;

// The platform's name, which the hall's code is written against.
class CVXScriptFile {
 public:
  // Reads a script from somewhere other than the disk (the packs): true and bytes owned by the reader, or
  // false.
  using Reader = std::function<bool(std::string_view name, const std::uint8_t** data, std::uint32_t* size)>;

  // "x,y,w,h" into left = x, top = y, right = x + w, bottom = y + h. Each piece is read as a decimal number
  // (its leading numeric part, 0 when there is none); the fields are set one after the other and the parse
  // stops at the first missing piece, leaving the later fields as they were. False for an empty text.
  static bool GetRect(std::string_view text, CVXRect& rect);
  // "r,g,b[,a]" as floats (0..1; alpha 1 when left out; negative values are kept) with the same piecewise
  // rule, or "#RRGGBB" / "#AARRGGBB" / "0xAARRGGBB" in hexadecimal. False for an empty or unreadable text,
  // which leaves the colour as it was.
  static bool GetColor(std::string_view text, CVXColor& color);
  // The bytes as a list of script names, one a line (CR and LF both end a line, blank lines are skipped);
  // each named script is read through `reader` when given and found there, otherwise from the regular file
  // of that name (relative names against the current directory), and run as RunListedScript runs it. False
  // when the bytes are not such a list (empty, a zero byte, a line over 259 bytes).
  static bool LoadListBuffer(lua_State* L, const std::uint8_t* data, std::uint32_t size,
                             const Reader& reader = {});
};

namespace vx2d {

// Runs the script `name` of a list, given the status of its load (luarun::LoadBuffer or LoadFile, which left
// the chunk or the message on top), protected and within the state's limits. Its errors are ignored, as the
// scripts of a list expect, except those worth telling, which go to the engine log: a chunk that cannot be
// loaded (a damaged or foreign compiled chunk would otherwise fail without a trace) and a script stopped
// by a limit (out of memory or out of time). The caller restores the stack.
void RunListedScript(lua_State* L, std::string_view name, int loadStatus);

}  // namespace vx2d
