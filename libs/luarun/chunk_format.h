// Lua 5.1 compiled chunks as bytes: their layout (the sizes the compiling interpreter wrote its numbers
// with), a structural check of every count and length against the bytes that remain, and the same chunk
// rewritten in another layout. Knows no script state: bytes in, bytes out.
//
// Lua 5.1 reads a chunk without bounds: a count or length it reads is allocated before the bytes behind it
// are, so a damaged count makes it ask for gigabytes. Every chunk from outside passes Check or Translate
// first (chunk_load.h does both).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace luarun {

// The header bytes after the signature, version and format: how the compiling interpreter wrote its values.
struct ChunkLayout {
  bool littleEndian = true;
  std::uint8_t intSize = 4;
  std::uint8_t sizeSize = 4;  // size_t: string lengths
  std::uint8_t instructionSize = 4;
  std::uint8_t numberSize = 8;
  bool integralNumbers = false;

  bool operator==(const ChunkLayout&) const = default;
  // "int 4, size_t 8, instruction 4, number 8 bytes, little-endian"
  std::string Describe() const;
};

// The layout of the interpreter this program runs (read from a chunk it compiles).
const ChunkLayout& NativeLayout();
// The layout of the 32-bit Windows and i386 interpreters.
inline constexpr ChunkLayout kLayout32{true, 4, 4, 4, 8, false};

// True when the bytes start with Lua's binary signature (ESC "Lua"); everything else is source text.
bool IsCompiledChunk(std::string_view bytes);

// The layout of a Lua 5.1 chunk header; nothing when the bytes are no Lua 5.1 chunk of the official format.
std::optional<ChunkLayout> ReadLayout(std::string_view bytes);

// Layouts Translate reads: the native one and the 32-bit one.
bool IsReadableLayout(const ChunkLayout& layout);

struct ChunkResult {
  bool ok = false;
  std::string chunk;  // the chunk in the target layout
  std::string error;  // why not, in words, with the byte offset where it went wrong
};

// Checks the whole chunk (header, every function, count, length and constant, nested functions at most 200
// deep) and writes it in `target`. Fails for a chunk of an unreadable layout, a structure that runs past the
// end, or a value the target cannot hold. Bytes after the main function are left out, as Lua ignores them.
ChunkResult Translate(std::string_view bytes, const ChunkLayout& target = NativeLayout());

// The same check alone: the chunk's layout when it passes, otherwise nothing and why in `error`.
std::optional<ChunkLayout> Check(std::string_view bytes, std::string& error);

}  // namespace luarun
