/*
 * Drives the loaders against a real interpreter state and compares what comes back as text. One
 * test feeds LoadBuffer source, compiled chunks and broken bytes, one flips the bits of two chunks
 * in turn, and one points LoadFile at files, a pipe, a device and a missing path. Each test gets a
 * fresh state, but the cases inside a test share it, so Outcome empties the stack.
 */
#include "libs/luarun/chunk_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <lua.hpp>

#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/test_chunks.h"

namespace {

using namespace std::chrono_literals;

class ChunkLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { L = luarun::NewState({16u << 20, 10s}); }
  void TearDown() override { luarun::CloseState(L); }

  // "ran: " and the global `answer` after running, or the load status and message.
  std::string Outcome(int status) {
    std::string outcome;
    // A chunk that loads but fails when run also takes the else branch, and shows as 0 and the
    // run's message.
    if (status == 0 && lua_pcall(L, 0, 0, 0) == 0) {
      lua_getglobal(L, "answer");
      outcome = std::string("ran: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil");
    } else {
      outcome = std::to_string(status) + " " + lua_tostring(L, -1);
    }
    lua_settop(L, 0);
    return outcome;
  }

  lua_State* L = nullptr;
};

TEST_F(ChunkLoadTest, LoadsSourceNativeAnd32BitChunksAndRefusesDamagedOnes) {
  const std::string source = "answer = 'from ' .. 'chunk'";
  const std::string native = luarun::Compile(source, "=n").chunk;
  const std::string chunk32 = luarun::testing::StandaloneCompile(source);
  std::string countPastTheEnd = chunk32;
  // A Lua 5.1 header takes 12 bytes, so this is the low byte of the length after it; "@t.lua" and
  // its zero make 7, and 0x7f claims 127, the number in the expected message.
  countPastTheEnd[12] = '\x7f';  // the source name's length
  struct Case {
    const char* what;
    std::string bytes;
    std::string outcome;
  };
  const Case cases[] = {
      {"source", source, "ran: from chunk"},
      {"native chunk", native, "ran: from chunk"},
      {"32-bit chunk", chunk32, "ran: from chunk"},
      {"damaged", countPastTheEnd, "3 pack\\a.luac: bad compiled chunk: a string of 127 bytes past the end"},
      {"neither", std::string("\x1bLua\x51\x00\x01\x04\x02\x04\x08\x00", 12),
       "3 pack\\a.luac: bad compiled chunk: a chunk compiled for neither"},
      {"bad source", "answer = = 1", "3 [string \"pack\\a.luac\"]:1: unexpected symbol near '='"},
  };
  for (const Case& c : cases) {
    const std::string outcome = Outcome(luarun::LoadBuffer(L, c.bytes, "pack\\a.luac"));
    // Only the expected length is compared, so a message may go on after the part given above.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.what << ": " << outcome;
  }
}

// A pack damaged anywhere: no flipped bit of a chunk makes the load ask for more memory than the chunk
// could hold (unchecked, a flipped count makes Lua 5.1 ask for gigabytes, past any ceiling).
TEST_F(ChunkLoadTest, NoFlippedBitMakesTheLoadAskForMemory) {
  // Strings, a number, a boolean, nested functions and upvalues put many kinds of counts and
  // lengths in the flips' way.
  const std::string source =
      "local t = { 'alpha', 2.5, true } function f(a, ...) return function() return a, t end end";
  for (const std::string& chunk :
       {luarun::Compile(source, "=c").chunk, luarun::Compile(source, "=c", luarun::kLayout32).chunk}) {
    int refused = 0;
    for (std::size_t bit = 0; bit < chunk.size() * 8; ++bit) {
      std::string flipped = chunk;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      const int status = luarun::LoadBuffer(L, flipped, "flipped");
      ASSERT_NE(status, LUA_ERRMEM) << "bit " << bit << ": " << lua_tostring(L, -1);
      if (status != 0) ++refused;
      lua_settop(L, 0);
    }
    // A flip inside a string constant, for one, leaves a chunk that still loads, so not every flip
    // can be refused.
    EXPECT_GT(refused, 0);
    // Popped functions and messages stay allocated until collected; only then does the figure show
    // what the loads left behind.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(luarun::MemoryInUse(L), 1u << 20);
  }
}

TEST_F(ChunkLoadTest, LoadsOnlyRegularFiles) {
  platform::testing::TempFolder folder;
  folder.Write("plain.lua", "answer = 'plain'");
  folder.Write("shebang.lua", "#!/usr/bin/lua\nanswer = 'line ' .. debug_line");
  folder.Write("compiled.luac", luarun::testing::StandaloneCompile("answer = 'compiled'"));
  folder.Write("shebang.luac",
               "#!/usr/bin/lua\n" + luarun::Compile("answer = 'shebang compiled'", "=x").chunk);
  // Opening a pipe for reading blocks while it has no writer, so a loader that tried would hang
  // here.
  ASSERT_EQ(mkfifo((folder.path() / "pipe.lua").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    std::string outcome;
  };
  const Case cases[] = {
      {folder.path() / "plain.lua", "ran: plain"},
      {folder.path() / "compiled.luac", "ran: compiled"},
      {folder.path() / "shebang.luac", "ran: shebang compiled"},
      {folder.path() / "pipe.lua",
       "6 cannot read " + (folder.path() / "pipe.lua").string() + ": not a regular file"},
      {"/dev/zero", "6 cannot read /dev/zero: not a regular file"},
      {folder.path() / "none.lua",
       "6 cannot read " + (folder.path() / "none.lua").string() + ": no such file"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(luarun::LoadFile(L, c.path)), c.outcome) << c.path;

  // The "#!" line is skipped but still counts, so that error lines match the file.
  ASSERT_EQ(luarun::LoadFile(L, folder.path() / "shebang.lua"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  const std::string message = lua_tostring(L, -1);
  // Lua may shorten a long path at its front, so just the end of the name is sought.
  EXPECT_NE(message.find("shebang.lua:2:"), std::string::npos) << message;
}

}  // namespace
