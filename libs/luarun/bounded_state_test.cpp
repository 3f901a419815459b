#include "libs/luarun/bounded_state.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kCeiling = 8u << 20;

// A bounded state with the standard libraries; runs chunks protected inside a RunScope as the host does.
class BoundedStateTest : public ::testing::Test {
 protected:
  void Open(std::chrono::milliseconds runTime) {
    L = luarun::NewState({kCeiling, runTime});
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
  }
  void TearDown() override { luarun::CloseState(L); }

  // The status of the run and its error message (empty after a success).
  std::pair<int, std::string> Run(const char* code, bool* stopped = nullptr) {
    luarun::RunScope scope(L);
    int status = luaL_loadstring(L, code);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string message = status != 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    if (stopped != nullptr) *stopped = scope.Stopped();
    return {status, message};
  }

  lua_State* L = nullptr;
};

TEST_F(BoundedStateTest, AScriptPastTheMemoryCeilingGetsAMemoryErrorAndTheStateGoesOn) {
  Open(10s);
  const char* hogs[] = {
      "local s = 'xxxxxxxxxxxxxxxx' while true do s = s .. s end",             // one ever larger string
      "local t = {} for i = 1, 1e9 do t[i] = {i} end",                         // many small blocks
      "local t = {} for i = 1, 1e9 do t[i] = string.rep('y', 1000) .. i end",  // through a library
  };
  for (const char* hog : hogs) {
    const auto [status, message] = Run(hog);
    EXPECT_EQ(status, LUA_ERRMEM) << hog;
    EXPECT_EQ(message, "not enough memory") << hog;
    EXPECT_LE(luarun::MemoryInUse(L), kCeiling);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(luarun::MemoryInUse(L), 2u << 20) << hog;  // given back once collected
    EXPECT_EQ(Run("ok = 1 + 1").first, 0);
  }
  EXPECT_EQ(luarun::MemoryLimit(L), kCeiling);
}

// A script that fills the ceiling and keeps it: the host's unprotected pushes between runs still succeed
// (a failure there would end the process through Lua's panic), and the script's next run gets the error.
TEST_F(BoundedStateTest, TheHostCanStillPushWhenAScriptKeepsAllItTook) {
  Open(10s);
  EXPECT_EQ(Run("hoard = {} for i = 1, 1e9 do hoard[i] = {i} end").first, LUA_ERRMEM);
  for (int i = 0; i < 100; ++i) {
    const std::string name = "never_seen_before_" + std::to_string(i);
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str()); /* a new string: interned, so allocated */
    lua_newtable(L);
    lua_pushstring(L, (name + " as an argument").c_str());
    lua_settop(L, 0);
  }
  EXPECT_EQ(Run("more = {}").first, LUA_ERRMEM);
  lua_pushnil(L);
  lua_setglobal(L, "hoard");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Run("ok = {}").first, 0) << "freed, the state goes on";
}

TEST_F(BoundedStateTest, ALimitTooSmallForAnEmptyStateGivesNoState) {
  EXPECT_EQ(luarun::NewState({64, 10s}), nullptr);
}

TEST_F(BoundedStateTest, ScriptsRunningPastTheLimitAreStoppedAndTheNextRunStartsAfresh) {
  Open(200ms);
  const char* loops[] = {
      "while true do end",
      "local function f() return f() end f()",                             // a tail call forever
      "while true do pcall(function() while true do end end) end",         // pcall cannot swallow it
      "local co = coroutine.wrap(function() while true do end end) co()",  // inside a coroutine
      "while true do local ok = pcall(error, 'x') end",
  };
  for (const char* loop : loops) {
    bool stopped = false;
    const auto [status, message] = Run(loop, &stopped);
    EXPECT_EQ(status, LUA_ERRRUN) << loop;
    EXPECT_NE(message.find("script stopped: it ran for more than 0.2 s"), std::string::npos) << message;
    EXPECT_TRUE(stopped) << loop;
    bool again = true;
    EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end", &again).first, 0) << loop;
    EXPECT_FALSE(again);
  }
}

// A host function that sleeps, with or without telling the state that it blocks.
template <bool kPaused>
int Nap(lua_State* L) {
  if (kPaused) {
    luarun::PauseScope pause(L);
    std::this_thread::sleep_for(150ms);
  } else {
    std::this_thread::sleep_for(150ms);
  }
  return 0;
}

TEST_F(BoundedStateTest, TimeBlockedInAHostCallDoesNotCount) {
  Open(100ms);
  lua_register(L, "PausedNap", Nap<true>);
  lua_register(L, "Nap", Nap<false>);
  EXPECT_EQ(Run("for i = 1, 3 do PausedNap() end local n = 0 for i = 1, 100000 do n = n + i end").first, 0);
  bool stopped = false;
  EXPECT_EQ(Run("Nap() local n = 0 for i = 1, 100000 do n = n + i end", &stopped).first, LUA_ERRRUN);
  EXPECT_TRUE(stopped);
}

TEST_F(BoundedStateTest, NestedRunsShareTheOutermostLimit) {
  Open(100ms);
  lua_register(L, "Nested", [](lua_State* state) {
    luarun::RunScope inner(state);  // the host running a chunk for the script
    luaL_loadstring(state, "while true do end");
    lua_pcall(state, 0, 0, 0);  // stopped, whatever the outer run does with it
    return 0;
  });
  bool stopped = false;
  EXPECT_EQ(Run("Nested() while true do end", &stopped).first, LUA_ERRRUN);
  EXPECT_TRUE(stopped);
  // Outside any run (the host reading tables), nothing is stopped.
  luaL_loadstring(L, "local n = 0 for i = 1, 100 do n = n + i end");
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0);
}

TEST(BoundedStateForeignTest, StatesOfOthersAreLeftAlone) {
  lua_State* L = luaL_newstate();
  luarun::RunScope scope(L);
  EXPECT_FALSE(scope.Stopped());
  EXPECT_EQ(luarun::MemoryInUse(L), 0u);
  luarun::CloseState(L);
}

}  // namespace
