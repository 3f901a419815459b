/*
 * Exercises the music table with real GStreamer pipelines on small WAV files that the fixture
 * writes into a temporary folder. Most tests own a table of their own, so their ids start at 2,
 * and they drive it by calling Update as the main loop would. The last test goes through the Lua
 * functions instead and therefore uses the process-wide table. Pipelines play in real time, so
 * waiting for a sound's end means ticking and sleeping.
 */
#include "hall/media/music.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "hall/media/music_lua.h"
#include "hall/media/wav_file.h"
#include "libs/2dengine/log_manager.h"
#include "libs/luarun/bounded_state.h"
#include "platform/test_folder.h"

namespace {

using platform::testing::TempFolder;

// A tone of `milliseconds`, as a WAV file.
std::string ToneWav(int milliseconds) {
  // The sign changes every 8 samples, which makes a square wave of 8000 / 16 = 500 Hz. 200 ms
  // gives 8000 * 200 / 1000 = 1600 samples.
  constexpr std::uint32_t kRate = 8000;
  std::vector<std::int16_t> samples(kRate * static_cast<std::uint32_t>(milliseconds) / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 8) % 2 ? 8000 : -8000;
  return media::MonoPcmWav(samples, kRate);
}

// Linux lists each thread of the process as one entry of /proc/self/task.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// What the process writes to standard error while `work` runs.
std::string StandardErrorOf(const std::function<void()>& work) {
  std::FILE* capture = std::tmpfile();
  if (capture == nullptr) return "(standard error cannot be captured)";
  // Text buffered earlier must leave before the switch, or it would land in the capture.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  // Redirecting the descriptor, not the stream object, also catches C libraries that write to
  // standard error by themselves.
  dup2(fileno(capture), STDERR_FILENO);
  work();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string written;
  // Both descriptors share one file position, which stands at the end after the writing.
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(capture);
  return written;
}

class MusicTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The short tone ends within a few ticks; the long one outlasts tests that call Update only a
    // handful of times.
    tone_ = folder_.Write("tone.wav", ToneWav(200));
    long_ = folder_.Write("long.wav", ToneWav(3000));
  }

  // Ticks the table until `done` holds, at most about ten seconds (the sink plays in real time).
  template <typename Done>
  bool TickUntil(CVXMusicTable& table, Done done, bool focus = true) {
    for (int tick = 0; tick < 250; ++tick) {
      table.Update(focus, true);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }

  // The id of a sound that must load; 0, an id no sound has, with the failure recorded when it does not.
  static std::int32_t Load(CVXMusicTable& table, const std::filesystem::path& file) {
    const std::optional<std::int32_t> id = table.Create(file);
    if (!id) ADD_FAILURE() << file << " did not load";
    return id.value_or(0);
  }

  TempFolder folder_;
  std::filesystem::path tone_, long_;
};

TEST_F(MusicTableTest, CreateNeedsAFileWithAnAudioStreamAndNumbersFromTwo) {
  CVXMusicTable table;
  folder_.Write("text.wav", "this is no sound at all");
  // The missing file and the directory are refused by the regular-file check; text.wav passes it
  // and fails in the preroll.
  EXPECT_FALSE(table.Create(folder_.path() / "missing.wav"));
  EXPECT_FALSE(table.Create(folder_.path() / "text.wav"));
  EXPECT_FALSE(table.Create(folder_.path()));
  ASSERT_EQ(mkfifo((folder_.path() / "pipe.wav").c_str(), 0600), 0);
  EXPECT_FALSE(table.Create(folder_.path() / "pipe.wav")) << "a named pipe is refused, not waited on";
  // The counter starts at 1 and is raised only after all checks have passed, so the first sound
  // gets 2.
  EXPECT_EQ(table.Create(tone_), 2) << "failures use up no id";
  EXPECT_EQ(table.Create(tone_), 3);
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Create(tone_), 4) << "Clear keeps the numbering";
}

TEST_F(MusicTableTest, OneShotSoundsEndAndLoopingSoundsPlayOn) {
  CVXMusicTable table;
  const std::int32_t shot = Load(table, tone_);
  const std::int32_t loop = Load(table, tone_);
  table.Play(shot, true);
  table.LoopPlay(loop, true);
  EXPECT_TRUE(table.IsPlaying(shot));
  ASSERT_TRUE(TickUntil(table, [&] { return table.Count() == 1; }))
      << "the one-shot sound is removed at its end";
  EXPECT_FALSE(table.IsPlaying(shot));
  // The looping sound has reached its end several times by now and been rewound each time.
  ASSERT_TRUE(TickUntil(table, [n = 0]() mutable { return ++n == 20; }));
  // Twenty ticks contain 19 sleeps of 40 ms, at least 760 ms or more than three lengths of the 200
  // ms tone. An error would have cleared the playing flag, while a rewind leaves it alone.
  EXPECT_TRUE(table.IsPlaying(loop));
  EXPECT_EQ(table.Count(), 1u);

  table.Stop(loop);
  EXPECT_FALSE(table.IsPlaying(loop));
  // Stop leaves the looping mark in place, so Play resumes the sound as a looping one.
  table.Play(loop, true);
  EXPECT_TRUE(table.IsPlaying(loop)) << "Stop then Play plays it again";
  table.Remove(loop);
  EXPECT_EQ(table.Count(), 0u);
  table.Play(loop, true);
  EXPECT_FALSE(table.IsPlaying(loop)) << "a removed id does nothing";
}

TEST_F(MusicTableTest, TheSoundSwitchesDecideAtTheMomentOfUse) {
  CVXMusicTable table;
  const std::int32_t effect = Load(table, tone_);
  const std::int32_t music = Load(table, long_);
  table.Play(effect, false);
  EXPECT_EQ(table.Count(), 1u) << "Play with sound effects off removes the sound";
  table.Play(effect, true);
  EXPECT_FALSE(table.IsPlaying(effect));

  // LoopPlay returns before it sets the looping mark, which is why PlayLooping passes this sound
  // over below.
  table.LoopPlay(music, false);
  EXPECT_FALSE(table.IsPlaying(music)) << "background music off: loaded, silent, not looping";
  table.PlayLooping();
  EXPECT_FALSE(table.IsPlaying(music)) << "not marked looping";
  // The two loads took 2 and 3, so none of these ids has a sound, and each call must return
  // without touching the remaining one.
  for (const std::int32_t id : {0, -1, 99}) {
    table.Play(id, true);
    table.Stop(id);
    table.Remove(id);
    EXPECT_FALSE(table.IsPlaying(id));
  }
  EXPECT_EQ(table.Count(), 1u);
}

TEST_F(MusicTableTest, LosingTheFocusSilencesMusicAndDropsEffects) {
  CVXMusicTable table;
  const std::int32_t music = Load(table, long_);
  const std::int32_t effect = Load(table, long_);
  table.LoopPlay(music, true);
  // Stop clears the playing flag but not the looping mark, so only the focus rule can make the
  // next check true.
  table.Stop(music);
  table.Update(true, true);
  EXPECT_TRUE(table.IsPlaying(music)) << "the first tick with the focus starts the looping sounds";
  table.Play(effect, true);
  // Losing the focus halts looping sounds and erases all others, whether or not they have
  // finished.
  table.Update(false, true);
  EXPECT_FALSE(table.IsPlaying(music));
  EXPECT_FALSE(table.IsPlaying(effect));
  EXPECT_EQ(table.Count(), 1u) << "the effect is gone, the music stays";
  // With music off the table does not record that the focus came back, so a later tick with music
  // on still counts as the regain.
  table.Update(true, false);
  EXPECT_FALSE(table.IsPlaying(music)) << "background music off: the focus starts nothing";
  table.Update(false, false);
  table.Update(true, true);
  EXPECT_TRUE(table.IsPlaying(music));
}

TEST_F(MusicTableTest, ManyCyclesLeaveNoThreadsBehind) {
  CVXMusicTable table;
  // The first sounds may start threads that stay for the whole process; they must exist before the
  // baseline is counted.
  for (int warm = 0; warm < 3; ++warm) table.Remove(Load(table, tone_));
  const std::size_t threads = ThreadCount();
  for (int cycle = 0; cycle < 300; ++cycle) {
    const std::optional<std::int32_t> id = table.Create(tone_);
    ASSERT_TRUE(id) << cycle;
    table.Play(*id, true);
    // Alternates the two ways of discarding a sound that is still playing. Both end in the sound's
    // destructor, which takes the pipeline to NULL and so ends its streaming threads.
    if (cycle % 2 == 0) {
      table.Remove(*id);
    } else {
      table.Clear();
    }
  }
  // The margin of 2 allows for threads that come and go; one thread left per cycle would add 300.
  EXPECT_LE(ThreadCount(), threads + 2);
  EXPECT_EQ(table.Count(), 0u);
}

// The outputs tried on a machine without a sound card fail quietly: what their libraries have to say goes to
// the log at its lowest level, not to standard error.
TEST_F(MusicTableTest, TheOutputsTriedLeaveStandardErrorAlone) {
  const std::filesystem::path logFile = folder_.path() / "log.txt";
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log.SetFile(logFile));
  CVXMusicTable table;
  const std::string written = StandardErrorOf([&] {
    // Create has to come first: the first use of GStreamer in the process installs the handler
    // that sends ALSA's messages to the log.
    EXPECT_TRUE(table.Create(tone_));
    snd_pcm_t* output = nullptr;
    // Opening an output that does not exist forces an ALSA message even on a machine with a
    // working sound card.
    EXPECT_LT(snd_pcm_open(&output, "vx_no_such_output", SND_PCM_STREAM_PLAYBACK, 0), 0);
  });
  log.SetFile({});
  EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
  EXPECT_EQ(written.find("AL lib"), std::string::npos) << written;
  const std::string logged = TempFolder::Read(logFile);
  EXPECT_NE(logged.find("[trivial] ALSA: Unknown PCM vx_no_such_output"), std::string::npos) << logged;
}

// Waiting for a preroll is time the host blocks for the script, like a sleep: a script that creates sounds
// for longer than its run-time limit, doing little else, is not stopped.
TEST_F(MusicTableTest, WaitingForThePrerollIsNotTheScriptsRunTime) {
  // The limit is 200 ms and the script below loops for 800 ms, so it survives only if the waits in
  // Create are not counted.
  lua_State* L = luarun::NewState({64u << 20, std::chrono::milliseconds(200)});
  ASSERT_NE(L, nullptr);
  RegisterJMMusic(L);
  // The clock's start is fixed at the first call, which the script makes before its loop.
  lua_register(L, "Elapsed", [](lua_State* state) {
    static const auto start = std::chrono::steady_clock::now();
    lua_pushnumber(
        state, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return 1;
  });
  lua_pushstring(L, tone_.c_str());
  lua_setglobal(L, "tone");
  const char* script = R"(
    local made, start = 0, Elapsed()
    while Elapsed() - start < 800 do
      local id = JMMusic.Create(tone)
      if id then JMMusic.Remove(id) made = made + 1 end
    end
    for i = 1, 10000 do local n = i * 2 end  -- far more instructions than the limit's check takes
    return made)";
  int status = 0;
  bool stopped = true;
  {
    luarun::RunScope run(L);
    status = luaL_loadstring(L, script);
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    // Must be read while the scope still exists; the result or error message stays on the Lua
    // stack for the checks below.
    stopped = run.Stopped();
  }
  EXPECT_EQ(status, 0) << lua_tostring(L, -1);
  EXPECT_FALSE(stopped);
  EXPECT_GE(lua_tointeger(L, -1), 1) << "sounds were made";
  luarun::CloseState(L);
}

}  // namespace
