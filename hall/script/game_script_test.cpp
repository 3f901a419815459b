/*
 * Runs script lists through the host and checks which scripts ran, in what order, and what was
 * logged. The fixture's recording engine stands in for the packs: what a test gives to Put is
 * found by name, and names it lacks are looked for in a temporary application folder. Scripts
 * leave their trace in Lua globals, which the tests read back from the host's state once the list
 * is done. Tests that check the log point the shared log manager at a file first and point it away
 * again before reading that file.
 */
#include "hall/script/game_script.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include <lua.hpp>

#include "hall/engine/engine.h"
#include "hall/script/recording_engine.h"
#include "hall/script/test_packs.h"
#include "libs/luarun/chunk_compile.h"
#include "libs/luarun/test_chunks.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

using platform::testing::TempFolder;
using script_testing::CompileChunk;

// Scripts append what ran to the global `ran`.
std::string Appender(const std::string& word) {
  // Appender("a") gives ran = (ran or '') .. 'a;'. The first script finds `ran` nil, and
  // concatenating nil would be an error, hence the `or ''`. The word is not escaped, so it must
  // hold no quote or backslash.
  return "ran = (ran or '') .. '" + word + ";'";
}

// A global that is missing or neither string nor number reads as "". The text is copied before the
// pop, since Lua may free the string once nothing refers to it.
std::string Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return value;
}

class GameScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    engine = new RecordingEngine(log);
    host.SetEngine(engine);
  }
  void TearDown() override { engine->Release(); }

  // A failed ASSERT here returns from this helper only, and the test goes on. An empty list is
  // useful too: it runs nothing but leaves the host with a state to work in.
  void RunList(std::string_view list) {
    ASSERT_TRUE(host.RunScriptList(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
  }

  TempFolder folder;
  std::shared_ptr<std::vector<RecordingEngine::Record>> log =
      std::make_shared<std::vector<RecordingEngine::Record>>();
  RecordingEngine* engine = nullptr;
  CVXGameScript host;
};

TEST_F(GameScriptTest, ListLinesNameCompiledScriptsInThePacks) {
  engine->Put("Hall\\Script\\a.luac", CompileChunk(Appender("a")));
  engine->Put("b.luac", CompileChunk(Appender("b")));
  engine->Put("bc.luac", CompileChunk(Appender("bc")));
  // The two failures differ: this one cannot be loaded at all, while fails.luac loads and then
  // raises its error when run.
  engine->Put("broken.luac", "this is not lua (");
  engine->Put("fails.luac", CompileChunk("error('stop')"));
  engine->Put("plain", CompileChunk(Appender("plain")));
  RunList("Hall\\Script\\a.lua\r\nbroken.lua\r\nfails.lua\r\nb.luac\r\nplain");
  // "b.luac" becomes "bc.luac"; failing scripts are skipped without stopping the list.
  EXPECT_EQ(Global(host.State(), "ran"), "a;bc;plain;");
  EXPECT_EQ(lua_gettop(host.State()), 0) << "listed scripts leave nothing on the stack";
}

// Packs made for the 32-bit client hold chunks of the 32-bit compiler; a chunk that cannot be loaded is
// logged with its name and the reason, and the list goes on.
TEST_F(GameScriptTest, ListedChunksOf32BitsRunAndUnloadableOnesAreLogged) {
  const auto logFile = folder.path() / "log.txt";
  ASSERT_TRUE(CVXLogManager::GetSingletonPtr()->SetFile(logFile));
  std::string damaged = CompileChunk(Appender("damaged"));
  // Half a chunk still begins like a compiled one, so it gets as far as the loader and is reported
  // as ending early.
  damaged.resize(damaged.size() / 2);
  engine->Put("win32.luac", luarun::testing::StandaloneCompile(Appender("win32")));
  engine->Put("damaged.luac", damaged);
  // The length is given because the bytes include zeros, where a string built from the bare
  // literal would end.
  engine->Put("foreign.luac", std::string("\x1bLua\x51\x00\x01\x08\x08\x04\x08\x00", 12));
  engine->Put("last.luac", CompileChunk(Appender("last")));
  // The packs have no disk.ll, so it is read from the folder as a nested list. It runs in its
  // place, which puts "disk32;" before "last;".
  folder.Write("disk.ll", "disk32.luac\n");
  folder.Write("disk32.luac", luarun::testing::StandaloneCompile(Appender("disk32")));
  RunList("win32.lua\rdamaged.lua\rforeign.lua\rdisk.ll\rlast.lua");
  CVXLogManager::GetSingletonPtr()->SetFile({});
  EXPECT_EQ(Global(host.State(), "ran"), "win32;disk32;last;");
  const std::string text = TempFolder::Read(logFile);
  EXPECT_NE(text.find("cannot load script: damaged.luac: bad compiled chunk: the chunk ends early"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("cannot load script: foreign.luac: bad compiled chunk: a chunk compiled for neither this "
                "interpreter (int 4, size_t 8, instruction 4, number 8 bytes, little-endian) nor 32 bits"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(": int 8, size_t 8, instruction 4, number 8 bytes, little-endian"), std::string::npos)
      << text;
  // A load failure is logged with the script's name, so the name's absence shows that the 32-bit
  // chunk loaded without complaint.
  EXPECT_EQ(text.find("win32"), std::string::npos) << text;
}

// Devices and named pipes named where a list or a script is expected are refused at once: /dev/zero would
// be read forever, and opening a pipe waits for a writer.
TEST_F(GameScriptTest, ListsAndScriptsAreReadOnlyFromRegularFiles) {
  // Nothing ever writes to these pipes, so a blocking open would hang the test instead of failing
  // it.
  ASSERT_EQ(mkfifo((folder.path() / "pipe.ll").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder.path() / "pipe.lua").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.ll");
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.lua");
  // The refusals are tried at both levels: the outer list names a pipe and a device as lists, this
  // one names them as scripts, and the entry after them must still run.
  folder.Write("disk.ll", "pipe.lua\nzero.lua\nafter.lua\n");
  folder.Write("after.lua", Appender("after"));
  engine->Put("first.luac", CompileChunk(Appender("first")));
  RunList("pipe.ll\rzero.ll\rfirst.lua\rdisk.ll");
  EXPECT_EQ(Global(host.State(), "ran"), "first;after;");
  // The host already has a state from RunList, so false here comes from the file and not from the
  // `false` argument.
  EXPECT_FALSE(host.RunScriptListFile(folder.path() / "pipe.ll", false));
  EXPECT_FALSE(host.RunScriptListFile(folder.path() / "zero.ll", false));
}

TEST_F(GameScriptTest, NamesMissingFromThePacksAreListFilesOnDisk) {
  // Mixed line ends and a blank line must yield just two names. Backslashes act as folder
  // separators, and "scripts\one.lua" has to find Scripts/ONE.lua.
  folder.Write("Scripts/more.ll", "scripts\\one.lua\r\n\nScripts\\two.lua\n");
  folder.Write("Scripts/ONE.lua", Appender("one"));
  folder.Write("Scripts/two.lua", Appender("two"));
  engine->Put("first.luac", CompileChunk(Appender("first")));
  RunList("first.lua\rScripts\\more.ll\r");
  // Disk list lines keep their names (no ".luac" rule) and are found whatever their case.
  EXPECT_EQ(Global(host.State(), "ran"), "first;one;two;");
}

TEST_F(GameScriptTest, OverlongNamesAreSkipped) {
  // One character over the limit. The engine does hold a script under this very name, so "long;"
  // would show up in `ran` if the name were looked up.
  const std::string longName(CVXGameScript::kMaxListLine + 1, 'x');
  engine->Put(longName, CompileChunk(Appender("long")));
  engine->Put("short.luac", CompileChunk(Appender("short")));
  RunList(longName + "\rshort.lua");
  EXPECT_EQ(Global(host.State(), "ran"), "short;");
}

TEST_F(GameScriptTest, ListFileOnDiskFailsWhenMissingAndCreatesAStateOnlyWhenAsked) {
  CVXGameScript fresh;
  EXPECT_FALSE(fresh.RunScriptListFile(folder.path() / "missing.ll", true));
  const auto list = folder.Write("list.ll", "s.lua\n");
  folder.Write("s.lua", Appender("s"));
  EXPECT_FALSE(fresh.RunScriptListFile(list, false)) << "no state to run in";
  // Covers both calls above: a missing list leaves no state behind even when creating one was
  // allowed.
  EXPECT_EQ(fresh.State(), nullptr);
  EXPECT_TRUE(fresh.RunScriptListFile(list, true));
  EXPECT_EQ(Global(fresh.State(), "ran"), "s;");
}

TEST_F(GameScriptTest, GetFunctionPushesFunctionAndSelfOrNothing) {
  RunList("");
  lua_State* L = host.State();
  ASSERT_EQ(luaL_dostring(L, "t = { f = function(self) return self end, n = 1 }"), 0);
  EXPECT_FALSE(host.GetFunction("missing", "f"));
  // `n` exists but is a number and `g` is nil; both must fail without leaving a value on the
  // stack.
  EXPECT_FALSE(host.GetFunction("t", "n"));
  EXPECT_FALSE(host.GetFunction("t", "g"));
  EXPECT_EQ(lua_gettop(L), 0);
  ASSERT_TRUE(host.GetFunction("t", "f"));
  ASSERT_EQ(lua_gettop(L), 2);
  // The one argument is the self that GetFunction pushed. `f` returns it, so the result lies at -2
  // once the global `t` is pushed for the comparison.
  ASSERT_EQ(host.Call(1, 1), 0);
  lua_getglobal(L, "t");
  EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the table itself is passed as self";
}

TEST_F(GameScriptTest, CallLogsErrorsAtLevelThree) {
  const auto logFile = folder.path() / "log.txt";
  ASSERT_TRUE(CVXLogManager::GetSingletonPtr()->SetFile(logFile));
  RunList("");
  lua_State* L = host.State();
  // Concatenating the nil `string_missing` fails before `error` is called, so the message is Lua's
  // own. The GBK bytes get into it through the chunk name, which luaL_dostring takes from the
  // source text.
  ASSERT_EQ(luaL_dostring(L, "t = { f = function() error('\xC4\xE3\xBA\xC3 ' .. string_missing) end }"), 0);
  ASSERT_TRUE(host.GetFunction("t", "f"));
  EXPECT_NE(host.Call(1, 0), 0);
  EXPECT_EQ(lua_gettop(L), 1) << "the error value stays for the caller";
  CVXLogManager::GetSingletonPtr()->SetFile({});
  const std::string text = TempFolder::Read(logFile);
  EXPECT_NE(text.find("critical"), std::string::npos) << text;
  EXPECT_NE(text.find("Lua error return function ："), std::string::npos) << text;
  EXPECT_NE(text.find("string_missing"), std::string::npos) << text;
  EXPECT_NE(text.find("你好"), std::string::npos) << "the ANSI message is logged as text: " << text;
}

}  // namespace

// A callback that loops forever or takes all the memory it can is that callback's error: stopped, logged,
// and the next callback runs.
TEST_F(GameScriptTest, CallbacksPastTheLimitsAreStoppedLoggedAndTheHallGoesOn) {
  const auto logFile = folder.path() / "log.txt";
  ASSERT_TRUE(CVXLogManager::GetSingletonPtr()->SetFile(logFile));
  // 8 MiB of memory and 200 ms of running time. `hog` doubles one byte up to 24 times, towards
  // 16,777,216 bytes, twice the memory allowed, and `loop` can end only by the time limit.
  host.SetLimits({8u << 20, std::chrono::milliseconds(200)});
  engine->Put("setup.luac",
              CompileChunk("t = { loop = function() while true do end end, "
                           "hog = function() local s = 'x' for i = 1, 24 do s = s .. s end end, "
                           "ok = function() ran = 'ok' end }"));
  engine->Put("slow.luac", CompileChunk("while true do end"));
  engine->Put("after.luac", CompileChunk("after = 'yes'"));
  RunList("setup.lua\rslow.lua\rafter.lua");
  lua_State* L = host.State();
  EXPECT_EQ(Global(L, "after"), "yes") << "a listed script that loops is stopped and the list goes on";
  struct Case {
    const char* function;
    int status;
    const char* logged;
  };
  // `ok` comes last to show that the same state still works after a timeout and after running out
  // of memory. A null `logged` means no message is looked for.
  const Case cases[] = {
      {"loop", LUA_ERRRUN, "script stopped: it ran for more than 0.2 s"},
      {"hog", LUA_ERRMEM, "not enough memory"},
      {"ok", 0, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.GetFunction("t", c.function)) << c.function;
    EXPECT_EQ(host.Call(1, 0), c.status) << c.function;
    // A failed call leaves its error value on the stack; clearing it gives the next case an empty
    // one.
    lua_settop(L, 0);
  }
  EXPECT_EQ(Global(L, "ran"), "ok");
  CVXLogManager::GetSingletonPtr()->SetFile({});
  const std::string text = TempFolder::Read(logFile);
  EXPECT_NE(text.find("listed script slow.luac stopped: [string \"chunk\"]:1: script stopped"),
            std::string::npos)
      << text;
  for (const Case& c : cases) {
    if (c.logged != nullptr) {
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
  }
}

// A window table that is no plain table, or lookups that raise errors, must not take the process down.
TEST_F(GameScriptTest, GetFunctionOnValuesThatCannotBeIndexedReportsFalse) {
  // The first four make `t` something other than a table. In the fifth the lookup of `f` raises
  // the error, and in the sixth the lookup of the global `t` itself does.
  const char* const cases[] = {
      "t = 5",
      "t = true",
      "t = 'text'",
      "t = function() end",
      "t = setmetatable({}, { __index = function() error('no field') end })",
      "setmetatable(_G, { __index = function(_, key) error('undefined ' .. key) end })",
  };
  for (const char* setup : cases) {
    // Each case gets its own state, so a metatable set on _G cannot leak into another case. The
    // libraries are chosen before RunScriptList, which creates the state even from a null, empty
    // list.
    CVXGameScript script;
    script.SetOpenStandardLibraries(true);  // setmetatable
    ASSERT_TRUE(script.RunScriptList(nullptr, 0));
    lua_State* L = script.State();
    ASSERT_EQ(luaL_dostring(L, setup), 0) << setup;
    EXPECT_FALSE(script.GetFunction("t", "f")) << setup;
    EXPECT_EQ(lua_gettop(L), 0) << setup;
  }
}

TEST_F(GameScriptTest, GetFunctionFollowsIndexMetamethods) {
  host.SetOpenStandardLibraries(true);
  RunList("");
  lua_State* L = host.State();
  // `t` has no `f` of its own and finds it in `base`, yet self must be `t` and not `base`. The
  // metatable on _G answers nil, so a missing global passes through a metamethod without an error.
  ASSERT_EQ(luaL_dostring(L,
                          "base = { f = function(self) return self end } "
                          "t = setmetatable({}, { __index = base }) "
                          "setmetatable(_G, { __index = function() return nil end })"),
            0);
  ASSERT_TRUE(host.GetFunction("t", "f"));
  ASSERT_EQ(lua_gettop(L), 2);
  ASSERT_EQ(host.Call(1, 1), 0);
  lua_getglobal(L, "t");
  EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the table itself is passed as self";
  // Drops the call's result and the pushed `t`, so the height check below sees only what
  // GetFunction leaves.
  lua_settop(L, 0);
  EXPECT_FALSE(host.GetFunction("missing", "f"));
  EXPECT_EQ(lua_gettop(L), 0);
}
