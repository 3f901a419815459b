/*
 * Checks the text parsers against tables of inputs and runs script lists in a real Lua state. The
 * list tests work inside a temporary folder made the current directory, since relative names are
 * looked up from there. Scripts come from an in-memory map behind a reader or from files in that
 * folder. What ran is then judged by the globals the scripts set, and what was refused by the text
 * of the log.
 */
#include "libs/2dengine/script_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <filesystem>
#include <map>
#include <string>

#include "libs/2dengine/log_manager.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/test_chunks.h"
#include "platform/test_folder.h"

namespace {

TEST(ScriptFileTest, GetRectReadsPositionAndSizePieceByPiece) {
  struct Case {
    const char* text;
    CVXRect expected;  // starting from (1, 2, 3, 4)
  };
  const Case cases[] = {
      {"10,20,30,40", {10, 20, 40, 60}},
      {" 5, 6,7,8,99,100", {5, 6, 12, 14}},  // extra pieces ignored
      {"10,20,30", {10, 20, 40, 4}},         // bottom left as it was
      {"10", {10, 2, 3, 4}},
      {"abc,20,5x,1.5", {0, 20, 5, 21.5f}},  // leading numeric part, 0 when none
      {"-3,-4,3,4", {-3, -4, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same four distinct values, so a field that was not written shows
    // its old number, as bottom does with 4 for "10,20,30".
    CVXRect rect(1, 2, 3, 4);
    EXPECT_TRUE(CVXScriptFile::GetRect(c.text, rect)) << c.text;
    EXPECT_FLOAT_EQ(rect.left, c.expected.left) << c.text;
    EXPECT_FLOAT_EQ(rect.top, c.expected.top) << c.text;
    EXPECT_FLOAT_EQ(rect.right, c.expected.right) << c.text;
    EXPECT_FLOAT_EQ(rect.bottom, c.expected.bottom) << c.text;
  }
  CVXRect untouched(1, 2, 3, 4);
  EXPECT_FALSE(CVXScriptFile::GetRect("", untouched));
  EXPECT_EQ(untouched.right, 3);
}

TEST(ScriptFileTest, GetColorReadsChannelsOrHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t argb;  // of the result, starting from 0x11223344
  };
  const Case cases[] = {
      {"1,0,0,1", true, 0xFFFF0000},     {"0,1,0", true, 0xFF00FF00},     {"0,0,1,0.5", true, 0x800000FF},
      {"#FF8000", true, 0xFFFF8000},     {"#80FF8000", true, 0x80FF8000}, {"0x40102030", true, 0x40102030},
      {"", false, 0x11223344},           {"red", false, 0x11223344},      {"#12345", false, 0x11223344},
      {"0xZZ000000", false, 0x11223344},
  };
  for (const Case& c : cases) {
    // The starting alpha is 0x11, so "0,1,0" ending as 0xFF00FF00 shows that a missing alpha
    // becomes full and is not kept from before. The refused texts must give back the starting
    // value whole.
    CVXColor color(0x11223344);
    EXPECT_EQ(CVXScriptFile::GetColor(c.text, color), c.ok) << c.text;
    EXPECT_EQ(color.GetHWColor(), c.argb) << c.text;
  }
  // A negative first channel survives: particle effects use it to mean "the sprite's own colour".
  CVXColor marker;
  ASSERT_TRUE(CVXScriptFile::GetColor("-1,0,0,1", marker));
  EXPECT_LT(marker.r, 0);
}

// Gives each test its own Lua state and its own current directory. No standard libraries are
// opened, so the scripts can use only the bare language.
class ListBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    // The current directory belongs to the whole process, so the old one is remembered before the
    // change and restored in TearDown, which runs before the member folder_ is destroyed.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    lua_close(L);
  }
  // Reads a global as a number and leaves the stack as it was. A global that was never set is nil
  // and reads as 0.
  double Global(const char* name) {
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  bool Load(std::string_view list, const CVXScriptFile::Reader& reader = {}) {
    return CVXScriptFile::LoadListBuffer(L, reinterpret_cast<const std::uint8_t*>(list.data()),
                                         static_cast<std::uint32_t>(list.size()), reader);
  }

  lua_State* L = nullptr;
  platform::testing::TempFolder folder_;
  std::filesystem::path previous_;
};

// The scripts share one state and run in list order: a.lua sets a to 1, then b.lua computes 1 + 10
// = 11. Had a.lua not run first, b would be 10.
TEST_F(ListBufferTest, RunsEveryListedScriptFromTheReaderOrTheDisk) {
  folder_.Write("Scripts/b.lua", "b = (a or 0) + 10");
  folder_.Write("broken.lua", "this is not lua");
  std::map<std::string, std::string> packed = {{"a.lua", "a = 1"}};
  // The reader hands out pointers into the strings of `packed`, which therefore has to stay
  // unchanged until the load returns.
  const CVXScriptFile::Reader reader = [&](std::string_view name, const std::uint8_t** data,
                                           std::uint32_t* size) {
    auto found = packed.find(std::string(name));
    if (found == packed.end()) return false;
    *data = reinterpret_cast<const std::uint8_t*>(found->second.data());
    *size = static_cast<std::uint32_t>(found->second.size());
    return true;
  };
  const int top = lua_gettop(L);
  // CR LF and bare LF both end lines; a broken script and a missing one are skipped; the folder name's case
  // and separator follow the system's rules.
  EXPECT_TRUE(Load("a.lua\r\nbroken.lua\nmissing.lua\r\n\r\nscripts\\b.lua", reader));
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("b"), 11);
  EXPECT_EQ(lua_gettop(L), top);
}

// Chunks of the 32-bit compiler run; damaged chunks are logged with their name; devices and named pipes
// named by the list are refused at once instead of hanging the reader.
TEST_F(ListBufferTest, Runs32BitChunksLogsUnloadableOnesAndReadsOnlyRegularFiles) {
  // The log goes to a file in the temporary folder, set before the load so that the messages can
  // be read back below.
  const auto logFile = folder_.path() / "log.txt";
  ASSERT_TRUE(CVXLogManager::GetSingletonPtr()->SetFile(logFile));
  std::string damaged = luarun::Compile("never = 1", "=d").chunk;
  // Without its last byte the chunk still begins as a compiled one, so the load fails for its
  // early end.
  damaged.resize(damaged.size() - 1);
  std::map<std::string, std::string> packed = {
      {"win32.luac", luarun::testing::StandaloneCompile("a = 32")},
      {"damaged.luac", damaged},
  };
  const CVXScriptFile::Reader reader = [&](std::string_view name, const std::uint8_t** data,
                                           std::uint32_t* size) {
    auto found = packed.find(std::string(name));
    if (found == packed.end()) return false;
    *data = reinterpret_cast<const std::uint8_t*>(found->second.data());
    *size = static_cast<std::uint32_t>(found->second.size());
    return true;
  };
  // Opening a pipe without a writer would block, and reading the endless device linked below would
  // never finish.
  ASSERT_EQ(mkfifo((folder_.path() / "pipe.lua").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder_.path() / "zero.lua");
  // Last in the list and dependent on the first: b is 32 + 1 = 33 only if win32.luac ran and the
  // list went on past the three refused entries.
  folder_.Write("disk32.luac", luarun::testing::StandaloneCompile("b = a + 1"));
  EXPECT_TRUE(Load("win32.luac\ndamaged.luac\npipe.lua\nzero.lua\ndisk32.luac", reader));
  // The log manager is a singleton and outlives the test, so it is turned away from the temporary
  // file.
  CVXLogManager::GetSingletonPtr()->SetFile({});
  EXPECT_EQ(Global("a"), 32);
  EXPECT_EQ(Global("b"), 33);
  EXPECT_EQ(Global("never"), 0);
  const std::string text = platform::testing::TempFolder::Read(logFile);
  for (const char* logged : {"cannot load script: damaged.luac: bad compiled chunk: the chunk ends early",
                             "pipe.lua: not a regular file", "zero.lua: not a regular file"}) {
    EXPECT_NE(text.find(logged), std::string::npos) << logged << " in " << text;
  }
}

TEST_F(ListBufferTest, RefusesBytesThatAreNotAList) {
  EXPECT_FALSE(CVXScriptFile::LoadListBuffer(L, nullptr, 0));
  EXPECT_FALSE(Load(""));
  // The length is given because a view made from the bare literal would end at the zero byte: five
  // characters, the zero and "b" make 7.
  EXPECT_FALSE(Load(std::string_view("a.lua\0b", 7)));
  EXPECT_FALSE(Load(std::string(260, 'x')));
  // The longest allowed line passes although no script has that name, as a missing script does not
  // fail the list.
  EXPECT_TRUE(Load(std::string(259, 'x')));
}

}  // namespace
