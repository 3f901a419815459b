#include "libs/luarun/chunk_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/test_chunks.h"

namespace {

using luarun::ChunkLayout;
using luarun::kLayout32;
using luarun::NativeLayout;
using luarun::testing::RunChunk;
using luarun::testing::StandaloneCompile;

struct Program {
  const char* what;
  std::string source;
  std::string result;  // of running it, as text
};

std::string ManyConstants(int count) {
  std::string source = "local t = {";
  for (int k = 0; k < count; ++k) source += std::to_string(k) + ".5, 'k" + std::to_string(k) + "', ";
  return source + "} return t[1] .. t[#t] .. #t";
}

std::string DeeplyNested(int depth) {
  std::string source = "local x0 = 1 ";
  for (int k = 1; k <= depth; ++k)
    source += "return (function() local x" + std::to_string(k) + " = x" + std::to_string(k - 1) + " + 1 ";
  source += "return x" + std::to_string(depth) + " ";
  for (int k = 1; k <= depth; ++k) source += "end)() ";
  return source;
}

std::vector<Program> Programs() {
  return {
      {"arithmetic", "return 'plain ' .. 6 * 7", "plain 42"},
      {"long strings",
       "local s = '" + std::string(70000, 'x') + "' local t = [[\n" + std::string(300, 'y') +
           "]] return #s .. ' ' .. #t .. ' ' .. #'a\\0b'",
       "70000 300 3"},
      {"many constants", ManyConstants(700), "0.5k6991400"},
      {"nested closures and upvalues",
       "local function a(x) return function(y) return function(z) return x * 100 + y * 10 + z end end end "
       "return a(1)(2)(3)",
       "123"},
      {"functions nested 40 deep", DeeplyNested(40), "41"},
      {"nil, booleans, varargs and locals",
       "local function f(...) local n, a, b = select('#', ...), ... return n .. tostring(a) .. tostring(b) "
       "end "
       "return f(nil, true, false)",
       "3niltrue"},
      {"floats", "return string.format('%.17g %.17g', 0.1 + 1e300 * 1e-300, 2^53 + 0.5)",
       "1.1000000000000001 9007199254740992"},
  };
}

TEST(ChunkFormatTest, KnowsTheNativeAndThe32BitLayouts) {
  EXPECT_EQ(NativeLayout().intSize, sizeof(int));
  EXPECT_EQ(NativeLayout().sizeSize, sizeof(std::size_t));
  EXPECT_EQ(NativeLayout().numberSize, sizeof(lua_Number));
  const std::string chunk = StandaloneCompile("return 1");
  ASSERT_FALSE(chunk.empty()) << VX_LUAC_PROGRAM << " did not compile";
  ASSERT_EQ(luarun::ReadLayout(chunk), kLayout32)
      << VX_LUAC_PROGRAM << " is not the 32-bit compiler (packages.txt installs lua5.1:i386)";
  EXPECT_EQ(kLayout32.Describe(), "int 4, size_t 4, instruction 4, number 8 bytes, little-endian");
}

// Chunks of the real 32-bit compiler become, byte for byte, what this interpreter compiles from the same
// source, and run to the same result; compiling for 32 bits gives the standalone compiler's very bytes.
TEST(ChunkFormatTest, TranslatesChunksOfTheReal32BitCompiler) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.what);
    const std::string chunk32 = StandaloneCompile(program.source);
    ASSERT_FALSE(chunk32.empty());
    const luarun::ChunkResult native = luarun::Translate(chunk32);
    ASSERT_TRUE(native.ok) << native.error;
    const luarun::ChunkResult compiled = luarun::Compile(program.source, "@t.lua");
    ASSERT_TRUE(compiled.ok) << compiled.error;
    EXPECT_TRUE(native.chunk == compiled.chunk);
    EXPECT_EQ(RunChunk(chunk32), program.result);

    const luarun::ChunkResult back = luarun::Compile(program.source, "@t.lua", kLayout32);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_TRUE(back.chunk == chunk32);

    // Without debug information (luac -s) too.
    const std::string stripped = StandaloneCompile(program.source, "t.lua", true);
    ASSERT_FALSE(stripped.empty());
    EXPECT_EQ(RunChunk(stripped), program.result);
    const luarun::ChunkResult strippedNative = luarun::Translate(stripped);
    ASSERT_TRUE(strippedNative.ok) << strippedNative.error;
    EXPECT_TRUE(luarun::Translate(strippedNative.chunk, kLayout32).chunk == stripped);
  }
}

// A chunk cut anywhere is refused by the check, never read past its end.
TEST(ChunkFormatTest, RefusesAChunkCutAtAnyLength) {
  const std::string chunk32 =
      StandaloneCompile("local function g() " + ManyConstants(20) + " end " + DeeplyNested(3));
  ASSERT_FALSE(chunk32.empty());
  const std::string native = luarun::Translate(chunk32).chunk;
  for (const std::string* chunk : {&chunk32, &native}) {
    ASSERT_TRUE(luarun::Translate(*chunk).ok);
    for (std::size_t length = 0; length < chunk->size(); ++length) {
      const luarun::ChunkResult cut = luarun::Translate(chunk->substr(0, length));
      ASSERT_FALSE(cut.ok) << length;
      ASSERT_FALSE(cut.error.empty()) << length;
    }
  }
}

// The 32-bit chunk of an empty source named "=x", written field by field, and the same chunk with one field
// replaced.
class DamagedChunkTest : public ::testing::Test {
 protected:
  static std::string Int32(std::uint32_t value) {
    std::string bytes;
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
    return bytes;
  }
  // Header, then one function with `protos` functions nested in it, `depth` levels in all.
  static std::string Header() { return std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12); }
  static std::string EmptyFunction(int depth) {
    std::string bytes = Int32(0) + Int32(0) + Int32(0) + std::string(4, '\0');  // no source, lines, bytes
    bytes += Int32(0) + Int32(0);                                               // no code, no constants
    bytes += Int32(depth > 1 ? 1 : 0);
    if (depth > 1) bytes += EmptyFunction(depth - 1);
    return bytes + Int32(0) + Int32(0) + Int32(0);  // no lines, locals, upvalues
  }
};

TEST_F(DamagedChunkTest, RefusesCountsAndLengthsPastTheEnd) {
  const luarun::ChunkResult compiled = luarun::Compile("", "=x", kLayout32);
  ASSERT_TRUE(compiled.ok);
  const std::string& chunk = compiled.chunk;
  // header 12 | source length 4, "=x\0" | lines 8 | 4 bytes | code count @31, 1 instruction |
  // constants @39 | functions @43 | lines @47, 1 line | locals @55 | upvalues @59 | end 63
  ASSERT_EQ(chunk.size(), 63u);
  ASSERT_TRUE(luarun::Translate(chunk).ok);
  struct Case {
    std::size_t offset;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {12, Int32(0xFFFFFFF0), "a string of 4294967280 bytes past the end at byte 16"},
      {31, Int32(0x7FFFFFFF), "a count of 2147483647 past the end at byte 35"},
      {31, Int32(0x80000000), "a negative integer at byte 35"},
      {39, Int32(2), "a count of 65536 past the end at byte 49"},  // two nil constants shift what follows
      {39, Int32(1) + "\x09", "a constant of unknown type 9 at byte 44"},
      {43, Int32(1), "a count of 1 past the end"},  // a nested function takes 36 bytes at least
      {47, Int32(0x40000000), "a count of 1073741824 past the end"},
      {55, Int32(2), "a count of 2 past the end"},
      {59, Int32(1), "a count of 1 past the end at byte 63"},
  };
  for (const Case& c : cases) {
    std::string damaged = chunk;
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    const luarun::ChunkResult result = luarun::Translate(damaged);
    EXPECT_FALSE(result.ok) << c.error;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

// Lua reads the line table as raw ints, so any value there is kept as it is, in either direction.
TEST_F(DamagedChunkTest, KeepsLineTableEntriesOfAnySign) {
  std::string chunk = luarun::Compile("", "=x", kLayout32).chunk;
  chunk.replace(51, 4, Int32(0xFFFFFFFE));  // the line of the one instruction: -2
  const luarun::ChunkResult native = luarun::Translate(chunk);
  ASSERT_TRUE(native.ok) << native.error;
  const luarun::ChunkResult back = luarun::Translate(native.chunk, kLayout32);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.chunk == chunk);
}

TEST_F(DamagedChunkTest, RefusesFunctionsNestedDeeperThanLuaAllows) {
  EXPECT_TRUE(luarun::Translate(Header() + EmptyFunction(201)).ok);  // the main function and 200 levels
  const luarun::ChunkResult deep = luarun::Translate(Header() + EmptyFunction(202));
  EXPECT_FALSE(deep.ok);
  EXPECT_NE(deep.error.find("nested too deep"), std::string::npos) << deep.error;
}

TEST_F(DamagedChunkTest, NamesTheLayoutOfAChunkThatIsNeitherNativeNor32Bit) {
  const std::string body = EmptyFunction(1);
  struct Case {
    std::size_t offset;
    char value;
    const char* layout;
  };
  const Case cases[] = {
      {6, 0, "int 4, size_t 4, instruction 4, number 8 bytes, big-endian"},
      {7, 2, "int 2, size_t 4, instruction 4, number 8 bytes, little-endian"},
      {9, 8, "int 4, size_t 4, instruction 8, number 8 bytes, little-endian"},
      {10, 4, "int 4, size_t 4, instruction 4, number 4 bytes, little-endian"},
      {11, 1, "int 4, size_t 4, instruction 4, number 8 bytes (integral), little-endian"},
  };
  for (const Case& c : cases) {
    std::string chunk = Header() + body;
    chunk[c.offset] = c.value;
    const luarun::ChunkResult result = luarun::Translate(chunk);
    EXPECT_FALSE(result.ok) << c.layout;
    EXPECT_NE(result.error.find("neither"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(std::string(": ") + c.layout), std::string::npos) << result.error;
  }
  for (const std::string& notAChunk : {std::string("\x1bLua\x52", 5) + std::string(20, '\0'),
                                       std::string("\x1bLu", 3), std::string("return 1")}) {
    EXPECT_FALSE(luarun::Translate(notAChunk).ok);
  }
}

TEST(ChunkCompileTest, ErrorsNameTheChunkAndCompiledInputIsCheckedFirst) {
  const luarun::ChunkResult bad = luarun::Compile("x = = 1", "@Script\\main.lua");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("Script\\main.lua:1:"), std::string::npos) << bad.error;
  const luarun::ChunkResult shebang = luarun::Compile("#!/usr/bin/lua\nreturn 1", "@ok.lua");
  ASSERT_TRUE(shebang.ok) << shebang.error;
  EXPECT_EQ(RunChunk(shebang.chunk), "1");
  // A file that holds a chunk already is checked and written in the layout asked for.
  const std::string chunk32 = StandaloneCompile("return 'again'");
  EXPECT_TRUE(luarun::Compile(chunk32, "@x.lua").chunk == luarun::Translate(chunk32).chunk);
  EXPECT_FALSE(luarun::Compile(chunk32.substr(0, 20), "@x.lua").ok);
}

}  // namespace
