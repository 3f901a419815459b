#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hall/core/player_fields.h"
#include "hall/script/test_packs.h"
#include "platform/test_folder.h"
#include "tools/hallrun/log_follower.h"
#include "tools/hallrun/runner_options.h"

namespace {

using platform::testing::TempFolder;

TEST(RunnerOptionsTest, CommandLines) {
  const struct {
    std::vector<std::string_view> arguments;
    bool valid;
  } cases[] = {
      {{"folder"}, true},
      {{"--headless", "--ticks", "5", "--stdlib", "folder"}, true},
      {{"--hall", "127.0.0.1:7000", "--picture", "localhost:7001", "folder"}, true},
      {{}, false},
      {{"--ticks", "five", "folder"}, false},
      {{"--ticks"}, false},
      {{"--hall", "127.0.0.1", "folder"}, false},
      {{"--hall", "127.0.0.1:70000", "folder"}, false},
      {{"--bogus", "folder"}, false},
      {{"one", "two"}, false},
  };
  for (const auto& c : cases) {
    std::string error, shown;
    for (std::string_view argument : c.arguments) shown += std::string(argument) + " ";
    const auto options = ParseRunnerOptions(c.arguments, error);
    EXPECT_EQ(options.has_value(), c.valid) << shown;
    EXPECT_EQ(error.empty(), c.valid) << shown << error;
  }
  std::string error;
  const auto options = ParseRunnerOptions({"--hall", "example.test:7000", "--ticks", "3", "dir"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->hall->host, "example.test");
  EXPECT_EQ(options->hall->port, 7000);
  EXPECT_EQ(options->ticks, 3u);
  EXPECT_FALSE(options->picture);
  EXPECT_EQ(options->appFolder, "dir");
}

TEST(PlayerFileTest, KeysOfThePlayerTableSetTheRecord) {
  TempFolder folder;
  const auto file = folder.Write("player.txt",
                                 "# a test player\n"
                                 "SYLID = 4660\n"
                                 "NickName = 小明的名字太长了超过十二个字符\n"
                                 "Money=-5\n"
                                 "Head = 200\n"
                                 "SysTimeYear = 2013\n");
  CVXPlayer player;
  SetDefaultPlayer(player);
  std::string error;
  ASSERT_TRUE(LoadPlayerFile(file, player, error)) << error;
  EXPECT_EQ(player.UserId(), 4660);
  EXPECT_EQ(player.NickName(), u"小明的名字太长了超过十二") << "cut to the slot";
  EXPECT_EQ(player.GetI32(CVXPlayer::kMoney), -5);
  EXPECT_EQ(player.GetU8(CVXPlayer::kHead), 200);
  EXPECT_EQ(player.GetU16(CVXPlayer::kServerTime), 2013);
  EXPECT_EQ(player.GetText(CVXPlayer::kAccountName, 13), u"hallrun") << "unlisted fields keep the default";

  const auto bad = folder.Write("bad.txt", "Money = 1\nWealth = 2\n");
  EXPECT_FALSE(LoadPlayerFile(bad, player, error));
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
  EXPECT_FALSE(LoadPlayerFile(folder.path() / "missing.txt", player, error));
}

TEST(LogFollowerTest, CopiesOnlyWhatWasAppended) {
  TempFolder folder;
  const auto log = folder.Write("log.txt", "old line\n");
  const auto copy = folder.path() / "copy.txt";
  std::FILE* out = std::fopen(copy.c_str(), "wb");
  LogFollower follower(log, out);
  follower.Copy();
  folder.Write("log.txt", "old line\nnew line\n");
  follower.Copy();
  folder.Write("log.txt", "fresh\n");  // started afresh
  follower.Copy();
  std::fclose(out);
  EXPECT_EQ(TempFolder::Read(copy), "new line\nfresh\n");
}

// Runs the hallrun program with that video driver; its standard output and exit status.
std::pair<std::string, int> RunHallrun(const std::string& arguments,
                                       const std::string& videoDriver = "dummy") {
  const std::string command =
      "SDL_VIDEODRIVER=" + videoDriver + " '" HALLRUN_PROGRAM "' " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, read);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(HallrunTest, RunsTheScriptsForTheGivenTicksAndShowsTheLogAndPrint) {
  TempFolder folder;
  const std::string script = R"(
    frames = 0
    l_GameWnd = {}
    function l_GameWnd:lf_InitWindow() print('init as ' .. tostring(VXEngine ~= nil)) end
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      if frames == 2 then broken_call() end
      if frames == 3 then print('frame three') end
      return true
    end)";
  ASSERT_TRUE(vxtest::WriteStoredPack(folder.path() / "hall/Script/script.vxp",
                                      {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
                                       {"Hall\\Script\\main.luac", script_testing::CompileChunk(script)}}));
  const auto [output, status] = RunHallrun("--headless --stdlib --ticks 3 '" + folder.path().string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("init as true"), std::string::npos) << output;
  EXPECT_NE(output.find("frame three"), std::string::npos) << output;
  EXPECT_NE(output.find("Lua error return function ："), std::string::npos)
      << "the log as it grows: " << output;
  EXPECT_NE(output.find("broken_call"), std::string::npos) << output;
}

// A hall pack made for the 32-bit client (vxpack create --32-bit) runs; a damaged chunk in it is logged with
// its name and the reason, and the hall goes on.
TEST(HallrunTest, RunsPacksOf32BitChunksAndLogsAChunkItCannotLoad) {
  TempFolder folder;
  folder.Write("src/Hall/Script/GameWnd.ll", "Hall\\Script\\main.lua\r\nHall\\Script\\cut.lua\r\n");
  folder.Write("src/Hall/Script/main.lua",
               "l_GameWnd = {}\nfunction l_GameWnd:lf_InitWindow() print('32-bit chunk ran') end\n");
  folder.Write("src/Hall/Script/cut.luac", script_testing::CompileChunk("never = 1").substr(0, 30));
  const std::string pack = (folder.path() / "app/hall/Script/script.vxp").string();
  ASSERT_EQ(std::system(("'" VXPACK_PROGRAM "' create --32-bit '" + pack + "' '" +
                         (folder.path() / "src").string() + "' > /dev/null")
                            .c_str()),
            0);
  const auto [output, status] =
      RunHallrun("--headless --stdlib --ticks 2 '" + (folder.path() / "app").string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("32-bit chunk ran"), std::string::npos) << output;
  EXPECT_NE(output.find("cannot load script: Hall\\Script\\cut.luac: bad compiled chunk"), std::string::npos)
      << output;
}

// --headless never opens a display, whatever video driver the desktop session names.
TEST(HallrunTest, HeadlessIgnoresTheSessionsVideoDriver) {
  TempFolder folder;
  ASSERT_TRUE(
      vxtest::WriteStoredPack(folder.path() / "hall/Script/script.vxp",
                              {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
                               {"Hall\\Script\\main.luac", script_testing::CompileChunk("l_GameWnd = {}")}}));
  for (const std::string driver : {"dummy", "x11", "wayland"}) {
    const auto [output, status] = RunHallrun("--headless --ticks 1 '" + folder.path().string() + "'", driver);
    EXPECT_EQ(status, 0) << driver << ": " << output;
  }
}

TEST(HallrunTest, BadInputIsRefusedWithAMessage) {
  TempFolder folder;
  auto [output, status] = RunHallrun("--ticks x '" + folder.path().string() + "'");
  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("usage: hallrun"), std::string::npos) << output;
  std::tie(output, status) = RunHallrun("--headless '" + (folder.path() / "none").string() + "'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("is not a folder"), std::string::npos) << output;
}

}  // namespace
