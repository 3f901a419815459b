#include "libs/luarun/chunk_format.h"

#include <lua.hpp>

namespace luarun {
namespace {

constexpr char kSignature[] = "\x1bLua";
constexpr std::uint8_t kVersion = 0x51;
constexpr std::uint8_t kFormat = 0;
constexpr std::size_t kHeaderSize = 12;
// Lua's own limit on nested functions in a chunk (LUAI_MAXCCALLS), which also keeps this reader's recursion
// small.
constexpr int kMaxDepth = 200;

enum ConstantType : std::uint8_t { kNil = 0, kBoolean = 1, kNumber = 3, kString = 4 };

// Reads one chunk in its own layout and writes it in the target layout as it goes. Each read checks the bytes
// that remain first, and each count is checked against the smallest size its elements can have, so that no
// count or length can promise more than the chunk holds.
class Translator {
 public:
  // A chunk already in the target layout is only checked, and its own bytes are the result.
  Translator(std::string_view bytes, const ChunkLayout& from, const ChunkLayout& to)
      : bytes_(bytes), from_(from), to_(to), rewrite_(!(from == to)) {}

  // `chunk` may be null for a check alone.
  bool Run(std::string* chunk, std::string& error) {
    pos_ = kHeaderSize;
    if (rewrite_) {
      out_.reserve(bytes_.size() + bytes_.size() / 2);
      WriteHeader();
    }
    if (!Function(0)) {
      error = error_ + " at byte " + std::to_string(failedAt_);
      return false;
    }
    if (chunk != nullptr) *chunk = rewrite_ ? std::move(out_) : std::string(bytes_.substr(0, pos_));
    return true;
  }

 private:
  std::size_t Remaining() const { return bytes_.size() - pos_; }

  bool Fail(const std::string& what) {
    if (error_.empty()) {
      error_ = what;
      failedAt_ = pos_;
    }
    return false;
  }

  bool Unsigned(std::size_t size, std::uint64_t& value) {
    if (Remaining() < size) return Fail("the chunk ends early");
    value = 0;
    for (std::size_t k = 0; k < size; ++k) {
      const std::uint8_t byte = static_cast<std::uint8_t>(bytes_[pos_ + k]);
      const std::size_t shift = from_.littleEndian ? k : size - 1 - k;
      value |= static_cast<std::uint64_t>(byte) << (8 * shift);
    }
    pos_ += size;
    return true;
  }

  void WriteUnsigned(std::size_t size, std::uint64_t value) {
    if (!rewrite_) return;
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t shift = to_.littleEndian ? k : size - 1 - k;
      out_.push_back(static_cast<char>((value >> (8 * shift)) & 0xFF));
    }
  }

  static std::uint64_t Limit(std::size_t size) { return size >= 8 ? UINT64_MAX : (1ull << (8 * size)) - 1; }

  // An int of the chunk: Lua refuses negative ones everywhere.
  bool Int(std::uint64_t& value) {
    if (!Unsigned(from_.intSize, value)) return false;
    const std::uint64_t signBit = 1ull << (8 * from_.intSize - 1);
    if (value & signBit) return Fail("a negative integer");
    if (value > Limit(to_.intSize) >> 1) return Fail("an integer too large for the target layout");
    WriteUnsigned(to_.intSize, value);
    return true;
  }

  // A count of elements that take at least `smallest` bytes each.
  bool Count(std::size_t smallest, std::uint64_t& count) {
    if (!Int(count)) return false;
    if (count > Remaining() / smallest) return Fail("a count of " + std::to_string(count) + " past the end");
    return true;
  }

  bool Byte(std::uint8_t& value) {
    if (Remaining() < 1) return Fail("the chunk ends early");
    value = static_cast<std::uint8_t>(bytes_[pos_++]);
    if (rewrite_) out_.push_back(static_cast<char>(value));
    return true;
  }

  // `count` values of `size` bytes each in the chunk's byte order (instructions, numbers), which the count
  // check has found room for.
  bool Words(std::uint64_t count, std::size_t size) {
    if (!rewrite_) {
      if (count > Remaining() / size) return Fail("the chunk ends early");
      pos_ += count * size;
      return true;
    }
    if (from_.littleEndian == to_.littleEndian) {  // the same bytes: copied as they are
      if (count > Remaining() / size) return Fail("the chunk ends early");
      out_.append(bytes_.substr(pos_, count * size));
      pos_ += count * size;
      return true;
    }
    for (std::uint64_t k = 0; k < count; ++k) {
      std::uint64_t value = 0;
      if (!Unsigned(size, value)) return false;
      WriteUnsigned(size, value);
    }
    return true;
  }

  // An int that Lua reads as raw bytes (a line number of the line table): any sign.
  bool RawInt() {
    std::uint64_t value = 0;
    if (!Unsigned(from_.intSize, value)) return false;
    const std::uint64_t signBit = 1ull << (8 * from_.intSize - 1);
    const bool negative = (value & signBit) != 0;
    const std::uint64_t magnitude = negative ? (~value & (signBit - 1)) : value;  // of -(x + 1) when negative
    if (magnitude > Limit(to_.intSize) >> 1) return Fail("an integer too large for the target layout");
    WriteUnsigned(to_.intSize, negative ? ~magnitude : value);
    return true;
  }

  bool String() {
    std::uint64_t length = 0;
    if (!Unsigned(from_.sizeSize, length)) return false;
    if (length > Remaining()) return Fail("a string of " + std::to_string(length) + " bytes past the end");
    if (length > Limit(to_.sizeSize)) return Fail("a string too long for the target layout");
    WriteUnsigned(to_.sizeSize, length);
    if (rewrite_) out_.append(bytes_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  std::size_t SmallestFunction() const {
    // source length, two line numbers, four bytes, six counts
    return from_.sizeSize + 2u * from_.intSize + 4u + 6u * from_.intSize;
  }

  bool Function(int depth) {
    if (depth > kMaxDepth) return Fail("functions nested too deep");
    std::uint64_t value = 0;
    std::uint8_t byte = 0;
    if (!String() || !Int(value) || !Int(value)) return false;  // source, first and last line
    for (int k = 0; k < 4; ++k) {                               // upvalues, parameters,
      if (!Byte(byte)) return false;                            // vararg, stack size
    }
    std::uint64_t count = 0;
    if (!Count(from_.instructionSize, count) || !Words(count, from_.instructionSize)) return false;  // code
    if (!Count(1, count)) return false;  // constants
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!Constant()) return false;
    }
    if (!Count(SmallestFunction(), count)) return false;  // nested functions
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!Function(depth + 1)) return false;
    }
    if (!Count(from_.intSize, count)) return false;  // line of each instruction
    if (!rewrite_) {
      if (!Words(count, from_.intSize)) return false;
    } else {
      for (std::uint64_t k = 0; k < count; ++k) {
        if (!RawInt()) return false;
      }
    }
    if (!Count(from_.sizeSize + 2u * from_.intSize, count)) return false;  // locals: name, first, last pc
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!String() || !Int(value) || !Int(value)) return false;
    }
    if (!Count(from_.sizeSize, count)) return false;  // upvalue names
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!String()) return false;
    }
    return true;
  }

  bool Constant() {
    std::uint8_t type = 0;
    if (!Byte(type)) return false;
    switch (type) {
      case kNil:
        return true;
      case kBoolean:
        return Byte(type);
      case kNumber:
        return Words(1, from_.numberSize);
      case kString:
        return String();
      default:
        return Fail("a constant of unknown type " + std::to_string(type));
    }
  }

  void WriteHeader() {
    out_.append(kSignature, 4);
    out_.push_back(static_cast<char>(kVersion));
    out_.push_back(static_cast<char>(kFormat));
    out_.push_back(to_.littleEndian ? 1 : 0);
    out_.push_back(static_cast<char>(to_.intSize));
    out_.push_back(static_cast<char>(to_.sizeSize));
    out_.push_back(static_cast<char>(to_.instructionSize));
    out_.push_back(static_cast<char>(to_.numberSize));
    out_.push_back(to_.integralNumbers ? 1 : 0);
  }

  std::string_view bytes_;
  ChunkLayout from_, to_;
  const bool rewrite_;
  std::size_t pos_ = 0;
  std::string out_;
  std::string error_;
  std::size_t failedAt_ = 0;
};

ChunkLayout ReadNativeLayout() {
  lua_State* L = luaL_newstate();
  std::string chunk;
  if (L != nullptr && luaL_loadstring(L, "") == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* data, std::size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
          return 0;
        },
        &chunk);
  }
  if (L != nullptr) lua_close(L);
  return ReadLayout(chunk).value_or(ChunkLayout{});
}

}  // namespace

std::string ChunkLayout::Describe() const {
  return "int " + std::to_string(intSize) + ", size_t " + std::to_string(sizeSize) + ", instruction " +
         std::to_string(instructionSize) + ", number " + std::to_string(numberSize) + " bytes" +
         (integralNumbers ? " (integral)" : "") + (littleEndian ? ", little-endian" : ", big-endian");
}

const ChunkLayout& NativeLayout() {
  static const ChunkLayout layout = ReadNativeLayout();
  return layout;
}

bool IsCompiledChunk(std::string_view bytes) {
  return bytes.size() >= 1 && bytes[0] == kSignature[0];
}

std::optional<ChunkLayout> ReadLayout(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != std::string_view(kSignature, 4) ||
      static_cast<std::uint8_t>(bytes[4]) != kVersion || bytes[5] != kFormat ||
      static_cast<std::uint8_t>(bytes[6]) > 1 || static_cast<std::uint8_t>(bytes[11]) > 1) {
    return std::nullopt;
  }
  ChunkLayout layout;
  layout.littleEndian = bytes[6] == 1;
  layout.intSize = static_cast<std::uint8_t>(bytes[7]);
  layout.sizeSize = static_cast<std::uint8_t>(bytes[8]);
  layout.instructionSize = static_cast<std::uint8_t>(bytes[9]);
  layout.numberSize = static_cast<std::uint8_t>(bytes[10]);
  layout.integralNumbers = bytes[11] == 1;
  return layout;
}

bool IsReadableLayout(const ChunkLayout& layout) {
  return layout == NativeLayout() || layout == kLayout32;
}

namespace {

// The layout of a chunk Translate and Check read, or the reason why there is none.
std::optional<ChunkLayout> ReadableLayout(std::string_view bytes, std::string& error) {
  const std::optional<ChunkLayout> layout = ReadLayout(bytes);
  if (!layout) {
    error = IsCompiledChunk(bytes) && bytes.size() >= 5 && static_cast<std::uint8_t>(bytes[4]) != kVersion
                ? "a compiled chunk of another Lua version"
                : "not a Lua 5.1 compiled chunk (bad header)";
    return std::nullopt;
  }
  if (!IsReadableLayout(*layout)) {
    error = "a chunk compiled for neither this interpreter (" + NativeLayout().Describe() +
            ") nor 32 bits (" + kLayout32.Describe() + "): " + layout->Describe();
    return std::nullopt;
  }
  return layout;
}

}  // namespace

ChunkResult Translate(std::string_view bytes, const ChunkLayout& target) {
  ChunkResult result;
  const std::optional<ChunkLayout> layout = ReadableLayout(bytes, result.error);
  if (!layout) return result;
  if (!IsReadableLayout(target)) {
    result.error = "cannot write chunks for " + target.Describe();
    return result;
  }
  result.ok = Translator(bytes, *layout, target).Run(&result.chunk, result.error);
  return result;
}

std::optional<ChunkLayout> Check(std::string_view bytes, std::string& error) {
  const std::optional<ChunkLayout> layout = ReadableLayout(bytes, error);
  if (!layout || !Translator(bytes, *layout, *layout).Run(nullptr, error)) return std::nullopt;
  return layout;
}

}  // namespace luarun
