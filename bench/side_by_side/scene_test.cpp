/*
 * Checks scene.conf parsing by itself, then the whole way from a scenes folder to the two folders
 * the programs run from. FindScenes fills the list, and each scene then goes through
 * PrepareHallFolder and PrepareLoveFolder into temporary folders of its own. LÖVE's scripts are
 * only compiled here, while the hall's folder is run by the hallrun program. The last test builds
 * a small root of its own and looks at the messages that failures of both steps leave in `error`.
 */
#include "scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <lua.hpp>

#include "platform/test_folder.h"
#include "tools/hallrun/testing/command_output.h"

namespace sidebyside {
namespace {

using platform::testing::TempFolder;

// Each row starts from a fresh Scene, so a key the text leaves out must keep its default: a
// comment alone leaves 100 and 500 ticks, `ticks = 50 200` replaces both. A single tick count, a
// zero and a falling pair are refused.
TEST(SceneConfTest, KeysSetTheSceneAndLinesItCannotUseAreRefused) {
  struct Case {
    const char* text;
    bool good;
    int shortTicks, longTicks;
    std::optional<std::uint32_t> firstFrame;
    std::optional<double> shareGoal;
  };
  const Case cases[] = {
      {"", true, 100, 500, {}, {}},
      {"# a comment\n\nabout = two words\r\n", true, 100, 500, {}, {}},
      {"ticks = 50 200", true, 50, 200, {}, {}},
      {"first_frame = 336699\nshare_goal = 1.5", true, 100, 500, 0x336699, 1.5},
      {"ticks = 500 100", false, 0, 0, {}, {}},
      {"ticks = 100", false, 0, 0, {}, {}},
      {"ticks = 0 100", false, 0, 0, {}, {}},
      {"first_frame = red", false, 0, 0, {}, {}},
      {"first_frame = 3366990", false, 0, 0, {}, {}},
      {"share_goal = -1", false, 0, 0, {}, {}},
      {"colour = 1", false, 0, 0, {}, {}},
      {"about", false, 0, 0, {}, {}},
  };
  for (const Case& test : cases) {
    Scene scene;
    std::string error;
    ASSERT_EQ(ParseSceneConf(test.text, scene, error), test.good) << test.text;
    // For a refused row only the message counts; the zeros in its other columns are never
    // compared.
    if (!test.good) {
      EXPECT_NE(error.find("line "), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(scene.shortTicks, test.shortTicks) << test.text;
    EXPECT_EQ(scene.longTicks, test.longTicks) << test.text;
    EXPECT_EQ(scene.firstFrameColor, test.firstFrame) << test.text;
    EXPECT_EQ(scene.shareGoalPercent, test.shareGoal) << test.text;
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  return TempFolder::Read(path);
}

// Every scene of the benchmark: both folders can be made, LÖVE's script compiles, and the hall's runs in
// hallrun for a few ticks without a script error.
TEST(ScenesTest, EverySceneIsCompleteAndItsHallScriptRuns) {
  std::vector<Scene> scenes;
  std::string error;
  ASSERT_TRUE(FindScenes(SCENES_FOLDER, scenes, error)) << error;
  ASSERT_GE(scenes.size(), 3u);
  for (const Scene& scene : scenes) {
    TempFolder hall, love;
    ASSERT_TRUE(PrepareHallFolder(scene, hall.path(), error)) << error;
    ASSERT_TRUE(PrepareLoveFolder(scene, std::filesystem::path(SIDE_BY_SIDE_FOLDER) / "love_conf.lua",
                                  love.path(), error))
        << error;
    for (const char* file : {"conf.lua", "main.lua", "dot.png"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(love.path() / file)) << scene.name << ": " << file;
    }
    lua_State* L = luaL_newstate();
    for (const char* file : {"conf.lua", "main.lua"}) {
      const std::string source = ReadFile(love.path() / file);
      EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), file), 0)
          << scene.name << ": " << lua_tostring(L, -1);
      // Drops the compiled chunk or the error message, so that the next file starts on an empty
      // stack.
      lua_settop(L, 0);
    }
    lua_close(L);
    // Standard error is joined to the output, so the search for "Lua error" below sees both
    // streams.
    const std::string command = "SDL_VIDEODRIVER=dummy '" HALLRUN_PROGRAM "' --headless --ticks 3 '" +
                                hall.path().string() + "' 2>&1";
    const auto [output, status] = hallrun_testing::RunForOutput(command);
    EXPECT_EQ(status, 0) << scene.name << ": " << output;
    EXPECT_EQ(output.find("Lua error"), std::string::npos) << scene.name << ": " << output;
  }
}

TEST(ScenesTest, AnIncompleteSceneOrAHallScriptThatDoesNotCompileIsNamed) {
  TempFolder root;
  root.Write("broken/hall.lua", "l_GameWnd = {\n");
  root.Write("broken/main.lua", "");
  root.Write("broken/scene.conf", "");
  std::vector<Scene> scenes;
  std::string error;
  ASSERT_TRUE(FindScenes(root.path(), scenes, error)) << error;
  ASSERT_EQ(scenes.size(), 1u);
  TempFolder hall;
  EXPECT_FALSE(PrepareHallFolder(scenes[0], hall.path(), error));
  EXPECT_NE(error.find("broken"), std::string::npos) << error;
  EXPECT_NE(error.find("hall.lua:2: unexpected symbol"), std::string::npos) << error;

  // Goes into the same root, so one incomplete folder must fail the search even beside a complete
  // one.
  root.Write("half/hall.lua", "");
  scenes.clear();
  EXPECT_FALSE(FindScenes(root.path(), scenes, error));
  EXPECT_NE(error.find("half has no main.lua"), std::string::npos) << error;
}

}  // namespace
}  // namespace sidebyside
