/*
 * Tests hallrun on two levels. The first tests call its parts directly: the command line parser,
 * the player file, the log follower and the folder watch, on files in a temporary folder. The
 * HallrunTest cases start the built program on a folder holding a small script pack and judge it
 * by its exit status and by the text it prints, into which the engine log is copied. They rely on
 * a limited number of ticks to bring each run to an end, and mostly go through WriteMainScriptPack
 * and RunHallrun; the reload test drives its own pipe, since it must change the pack while the
 * program runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hall/core/player_fields.h"
#include "hall/script/test_packs.h"
#include "platform/test_folder.h"
#include "tools/hallrun/folder_watch.h"
#include "tools/hallrun/log_follower.h"
#include "tools/hallrun/runner_options.h"
#include "tools/hallrun/testing/command_output.h"

namespace {

using platform::testing::TempFolder;

TEST(RunnerOptionsTest, CommandLines) {
  // Each row is a command line without the program's name. The refused ones cover a missing folder
  // or two of them, an option without its value, a limit of zero, a fraction where memory takes a
  // whole number, and a port above 65535.
  const struct {
    std::vector<std::string_view> arguments;
    bool valid;
  } cases[] = {
      {{"folder"}, true},
      {{"--headless", "--ticks", "5", "--stdlib", "folder"}, true},
      {{"--no-reload", "folder"}, true},
      {{"--hall", "127.0.0.1:7000", "--picture", "localhost:7001", "folder"}, true},
      {{"--time-limit", "0.25", "folder"}, true},
      {{"--time-limit", "0", "folder"}, false},
      {{"--time-limit", "-1", "folder"}, false},
      {{"--time-limit", "ten", "folder"}, false},
      {{"--memory-limit", "16", "folder"}, true},
      {{"--memory-limit", "0", "folder"}, false},
      {{"--memory-limit", "1.5", "folder"}, false},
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
    // The message and the result must agree: an accepted line leaves the error empty, a refused
    // one has to say why.
    EXPECT_EQ(error.empty(), c.valid) << shown << error;
  }
  std::string error;
  const auto options = ParseRunnerOptions({"--hall", "example.test:7000", "--ticks", "3", "dir"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->hall->host, "example.test");
  EXPECT_EQ(options->hall->port, 7000);
  EXPECT_EQ(options->ticks, 3u);
  // Options that were not given stay empty instead of holding a default, which is how hallrun
  // knows to keep its built-in limits and endpoints.
  EXPECT_FALSE(options->picture);
  EXPECT_FALSE(options->timeLimit);
  EXPECT_EQ(options->appFolder, "dir");
  // Seconds on the command line become milliseconds: 0.25 gives 250.
  EXPECT_EQ(ParseRunnerOptions({"--time-limit", "0.25", "dir"}, error)->timeLimit,
            std::chrono::milliseconds(250));
}

TEST(PlayerFileTest, KeysOfThePlayerTableSetTheRecord) {
  TempFolder folder;
  // The lines mix "key = value" with "key=value", a comment, a negative number and text outside
  // ASCII, so one file covers the forms the parser has to take.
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
  // The name in the file has 15 characters and the first 12 are kept, so the last three are
  // dropped and no character is split.
  EXPECT_EQ(player.NickName(), u"小明的名字太长了超过十二") << "cut to the slot";
  EXPECT_EQ(player.GetI32(CVXPlayer::kMoney), -5);
  EXPECT_EQ(player.GetU8(CVXPlayer::kHead), 200);
  EXPECT_EQ(player.GetU16(CVXPlayer::kServerTime), 2013);
  EXPECT_EQ(player.GetText(CVXPlayer::kAccountName, 13), u"hallrun") << "unlisted fields keep the default";

  const auto bad = folder.Write("bad.txt", "Money = 1\nWealth = 2\n");
  EXPECT_FALSE(LoadPlayerFile(bad, player, error));
  // "Wealth" is no key of the player table and stands on the second line, so the message has to
  // carry ":2:" for the author to find it.
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
  EXPECT_FALSE(LoadPlayerFile(folder.path() / "missing.txt", player, error));
}

TEST(LogFollowerTest, CopiesOnlyWhatWasAppended) {
  TempFolder folder;
  const auto log = folder.Write("log.txt", "old line\n");
  const auto copy = folder.path() / "copy.txt";
  std::FILE* out = std::fopen(copy.c_str(), "wb");
  // Following starts at the 9 bytes of "old line\n", so the first Copy finds the size unchanged
  // and writes nothing.
  LogFollower follower(log, out);
  follower.Copy();
  // The file is now 18 bytes long, and only those from offset 9 on, "new line\n", are copied.
  folder.Write("log.txt", "old line\nnew line\n");
  follower.Copy();
  // At 6 bytes the file is shorter than the offset of 18, which the follower takes as a new log
  // and reads from the start.
  folder.Write("log.txt", "fresh\n");  // started afresh
  follower.Copy();
  std::fclose(out);
  EXPECT_EQ(TempFolder::Read(copy), "new line\nfresh\n");
}

TEST(FolderWatchTest, TheHallsOwnFilesAreNoChangeOfTheScripts) {
  const struct {
    const char* name;
    bool hallsOwn;
  } cases[] = {
      {"log.txt", true},
      {"config.db", true},
      {"screen/2026年.jpg", true},
      {"hall/Script/.main.lua.swp", true},
      {"hall/Script/main.lua~", true},
      {"hall/Script/script.vxp", false},
      {"main.lua", false},
      {"hall/Image/bg.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WrittenByTheHall(c.name), c.hallsOwn) << c.name;

  TempFolder folder;
  FolderWatch watch(folder.path());
  ASSERT_TRUE(watch.Watching());
  folder.Write("log.txt", "x");
  // With a quiet time of zero a pending change would be answered at once, so false here means that
  // log.txt was never noted.
  EXPECT_FALSE(watch.Settled(std::chrono::milliseconds(0)));
  std::filesystem::create_directories(folder.path() / "hall/Script");
  // Only the root is watched when these are made, and no event has been read yet. The watches on
  // hall and hall/Script are added while Settled drains the queue, so script.vxp is found by
  // listing the new folder and not by an event of its own.
  folder.Write("hall/Script/script.vxp", "a");  // a folder made after the watch began
  // This call does read the events and leaves the change pending; the next one, with no quiet time
  // to wait for, reports it.
  EXPECT_FALSE(watch.Settled(std::chrono::hours(1))) << "not before it has been quiet";
  EXPECT_TRUE(watch.Settled(std::chrono::milliseconds(0)));
  EXPECT_EQ(watch.LastChange(), "hall/Script/script.vxp");
  EXPECT_FALSE(watch.Settled(std::chrono::milliseconds(0))) << "once";

  // What the scripts wrote themselves is left out; a file written beside it still counts.
  folder.Write("state.bin", "1");
  // Spelled with a detour through hall on purpose: the comparison must be on the resolved path,
  // not on the text.
  const std::filesystem::path ownWrites[] = {folder.path() / "hall/../state.bin"};
  EXPECT_FALSE(watch.Settled(std::chrono::milliseconds(0), ownWrites));
  folder.Write("state.bin", "2");
  // Both files change before the next call. Leaving out state.bin must not swallow main.lua, which
  // then has to be the change that is named.
  folder.Write("main.lua", "x");
  EXPECT_TRUE(watch.Settled(std::chrono::milliseconds(0), ownWrites));
  EXPECT_EQ(watch.LastChange(), "main.lua");
}

TEST(FolderWatchTest, ScriptErrorsAreFoundInTheLogWithTheirTraceback) {
  const std::string log =
      "2026-12-22 10:00:00.000 [normal] something else\n"
      "2026-12-22 10:00:01.000 [critical] Lua error return function ：main.lua:3: boom\n"
      "stack traceback:\n\tmain.lua:3: in function 'inner'\n"
      "2026-12-22 10:00:02.000 [normal] VXEngine.DrawLine: argument 1 is not a number (logged once)\n";
  // The lines without a time belong to the error, and the [normal] entry after them ends it. The
  // marker and the final line break are not part of the answer.
  EXPECT_EQ(LastScriptError(log), "main.lua:3: boom\nstack traceback:\n\tmain.lua:3: in function 'inner'");
  EXPECT_EQ(LastScriptError("2026-12-22 10:00:00.000 [critical] cannot load script: x.luac: bad\n"),
            "cannot load script: x.luac: bad");
  // The first 48 characters are exactly the first entry with its line break, which holds no error.
  EXPECT_EQ(LastScriptError(log.substr(0, 48)), "");
}

// Writes `pack` as a script pack whose only script is main.lua, compiled from `script`.
bool WriteMainScriptPack(const std::filesystem::path& pack, const std::string& script) {
  // The list names main.lua while the pack stores the compiled main.luac, so the tests also depend
  // on the loader going from one name to the other.
  return vxtest::WriteStoredPack(pack, {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
                                        {"Hall\\Script\\main.luac", script_testing::CompileChunk(script)}});
}

// Runs the hallrun program with that video driver; its standard output and exit status.
std::pair<std::string, int> RunHallrun(const std::string& arguments,
                                       const std::string& videoDriver = "dummy") {
  // Standard error joins standard output, because usage and failure messages go there and the
  // tests search one text. The quotes keep a program path with spaces in one piece.
  const std::string command =
      "SDL_VIDEODRIVER=" + videoDriver + " '" HALLRUN_PROGRAM "' " + arguments + " 2>&1";
  const hallrun_testing::CommandOutput run = hallrun_testing::RunForOutput(command);
  return {run.output, run.status};
}

TEST(HallrunTest, RunsTheScriptsForTheGivenTicksAndShowsTheLogAndPrint) {
  TempFolder folder;
  // The second frame calls a function that does not exist and the third prints. Seeing "frame
  // three" therefore proves that an error in one callback does not stop the later ones.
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
  ASSERT_TRUE(WriteMainScriptPack(folder.path() / "hall/Script/script.vxp", script));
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
  // Both scripts are listed, the damaged one last. The message printed from lf_InitWindow shows
  // that the window is still set up after cut.lua has failed to load.
  folder.Write("src/Hall/Script/GameWnd.ll", "Hall\\Script\\main.lua\r\nHall\\Script\\cut.lua\r\n");
  folder.Write("src/Hall/Script/main.lua",
               "l_GameWnd = {}\nfunction l_GameWnd:lf_InitWindow() print('32-bit chunk ran') end\n");
  // The first 30 bytes of a compiled chunk: enough to be taken for one, too few to load.
  folder.Write("src/Hall/Script/cut.luac", script_testing::CompileChunk("never = 1").substr(0, 30));
  const std::string pack = (folder.path() / "app/hall/Script/script.vxp").string();
  // The sources lie in src and the pack goes to app, so the hall is run on a folder that holds
  // nothing but the pack.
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

// A frame callback that never ends is stopped at the run-time limit and logged; the ticks after it run.
TEST(HallrunTest, AnEndlessFrameCallbackIsStoppedAndTheNextTicksRun) {
  TempFolder folder;
  const std::string script = R"(
    frames = 0
    l_GameWnd = {}
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      print('tick ' .. frames)
      if frames == 2 then while true do end end
      return true
    end)";
  ASSERT_TRUE(WriteMainScriptPack(folder.path() / "hall/Script/script.vxp", script));
  const auto [output, status] =
      RunHallrun("--headless --stdlib --time-limit 0.3 --ticks 5 '" + folder.path().string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[critical] Lua error return function ：[string \"chunk\"]:7: script stopped: it ran "
                        "for more than 0.3 s"),
            std::string::npos)
      << output;
  // The second tick is the one that is stopped; reaching the fifth shows that the limit ended that
  // callback alone and not the run.
  EXPECT_NE(output.find("tick 5"), std::string::npos) << output;
}

// A frame callback that takes all the memory it may and keeps it: each later callback gets its memory error,
// logged, and the hall goes on to the last tick instead of ending in Lua's panic.
TEST(HallrunTest, AScriptThatKeepsAllTheMemoryItMayHaveGetsErrorsAndTheHallGoesOn) {
  TempFolder folder;
  // Each turn wraps the previous table in a new one held by a global, so the garbage collector can
  // free none of it and the memory stays full for the ticks that follow.
  const std::string script = R"(
    frames = 0
    l_GameWnd = {}
    function l_GameWnd:lf_FrameUpdate()
      frames = frames + 1
      print('tick ' .. frames)
      while true do hoard = { hoard } end
    end)";
  ASSERT_TRUE(WriteMainScriptPack(folder.path() / "hall/Script/script.vxp", script));
  const auto [output, status] =
      RunHallrun("--headless --stdlib --memory-limit 16 --ticks 5 '" + folder.path().string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("not enough memory"), std::string::npos) << output;
  EXPECT_EQ(output.find("PANIC"), std::string::npos) << output;
}

// The edit-and-see loop: a new pack reloads the scripts on the same window with a fresh state, and a
// script error comes with its traceback.
TEST(HallrunTest, ReloadsTheScriptsWhenAPackChangesAndReportsErrorsWithTheirTraceback) {
  TempFolder folder;
  const auto pack = folder.path() / "hall/Script/script.vxp";
  // The pack is written under another name and then renamed over the old one, so the running hall
  // can never open a half-written file. Being the last step, the rename also makes script.vxp the
  // change that is reported, not script.new.
  auto writePack = [&](const std::string& script) {
    const auto fresh = folder.path() / "script.new";
    ASSERT_TRUE(WriteMainScriptPack(fresh, script));
    std::filesystem::rename(fresh, pack);
  };
  std::filesystem::create_directories(pack.parent_path());
  // `kept` is a global of the first version only. The second prints it, and nil shows that the
  // reload began with a new Lua state.
  writePack("l_GameWnd = {} kept = 1 function l_GameWnd:lf_InitWindow() print('version 1') end");
  // The ticks have to outlast the rewrite, the 250 ms of quiet and the reload, yet they still end
  // the program if the expected text never comes.
  const std::string command = "SDL_VIDEODRIVER=dummy '" HALLRUN_PROGRAM "' --headless --ticks 250 '" +
                              folder.path().string() + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[4096];
  // Looks through everything read so far before asking for another line, so text that came early
  // is not missed. False means that the output ended without it.
  auto readUntil = [&](const std::string& wanted) {
    while (output.find(wanted) == std::string::npos && std::fgets(line, sizeof line, pipe) != nullptr)
      output += line;
    return output.find(wanted) != std::string::npos;
  };
  // Waiting for the first version matters: its output proves that the watch is already in place,
  // so the rewrite below is seen as a change.
  EXPECT_TRUE(readUntil("version 1")) << output;
  writePack(R"(l_GameWnd = {}
    local function inner() error('boom') end
    function l_GameWnd:lf_InitWindow() print('version 2, kept ' .. tostring(kept)) end
    function l_GameWnd:lf_FrameUpdate() inner() end)");
  EXPECT_TRUE(readUntil("stack traceback:")) << output;
  while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
  // The rest of the output has been read by now, so the program never writes into a closed pipe,
  // and 0 means that it ended normally.
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("hallrun: hall/Script/script.vxp changed: reloading the scripts"), std::string::npos)
      << output;
  EXPECT_NE(output.find("version 2, kept nil"), std::string::npos) << output;
  EXPECT_NE(output.find("boom"), std::string::npos) << output;
  EXPECT_NE(output.find("in function 'inner'"), std::string::npos) << output;
}

// Files the scripts write themselves are not edits: a script that writes one at its start and as it runs
// is not reloaded over and over.
TEST(HallrunTest, FilesTheScriptsWriteDoNotReloadThem) {
  TempFolder folder;
  // One save happens while the scripts start and another at tick 10, so both moments at which a
  // script may write are covered.
  ASSERT_TRUE(WriteMainScriptPack(folder.path() / "hall/Script/script.vxp", R"(l_GameWnd = {}
    local ticks = 0
    local function save(value)
      local file = VXGame.CreateFile(VXGame.GetAppPath() .. 'state.bin', 1)
      VXGame.WriteFileInt(file, value)
      VXGame.CloseFile(file)
    end
    function l_GameWnd:lf_InitWindow() print('started') save(0) end
    function l_GameWnd:lf_FrameUpdate() ticks = ticks + 1 if ticks == 10 then save(ticks) end end)"));
  const auto [output, status] = RunHallrun("--headless --ticks 25 '" + folder.path().string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.find("reloading"), std::string::npos) << output;
  // A second start would print the word again and move the last position away from the first.
  EXPECT_EQ(output.find("started"), output.rfind("started")) << output;
  // Two saves leave one integer of 4 bytes: the second replaces the first, where appending would
  // have left 8.
  EXPECT_EQ(TempFolder::Read(folder.path() / "state.bin").size(), 4u);
}

// --headless never opens a display, whatever video driver the desktop session names.
TEST(HallrunTest, HeadlessIgnoresTheSessionsVideoDriver) {
  TempFolder folder;
  ASSERT_TRUE(WriteMainScriptPack(folder.path() / "hall/Script/script.vxp", "l_GameWnd = {}"));
  for (const std::string driver : {"dummy", "x11", "wayland"}) {
    // The driver is set in the program's environment, as a desktop session would do, and
    // --headless has to override it before the window kit starts.
    const auto [output, status] = RunHallrun("--headless --ticks 1 '" + folder.path().string() + "'", driver);
    EXPECT_EQ(status, 0) << driver << ": " << output;
  }
}

TEST(HallrunTest, BadInputIsRefusedWithAMessage) {
  TempFolder folder;
  // A command line that cannot be parsed exits with 2 and shows the usage; a well-formed one
  // naming a folder that does not exist exits with 1 and only the reason.
  auto [output, status] = RunHallrun("--ticks x '" + folder.path().string() + "'");
  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("usage: hallrun"), std::string::npos) << output;
  std::tie(output, status) = RunHallrun("--headless '" + (folder.path() / "none").string() + "'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("is not a folder"), std::string::npos) << output;
}

}  // namespace
