// Every program answers --help and --version and refuses an unknown option, with or without a value after it,
// before it does anything else.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hall/core/app.h"
#include "platform/instance_guard.h"
#include "platform/test_folder.h"

extern char** environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program in the working folder `folder`, so that a program that wrongly goes on to work leaves its
// traces there and not in the build, with its standard output and error in files of `outputs` (a folder of
// this test's own: fixed names in a shared folder would meet another user's or another run's files).
Outcome RunProgram(const std::filesystem::path& folder, const std::filesystem::path& outputs,
                   const std::string& program, const std::vector<std::string>& arguments) {
  const std::filesystem::path out = outputs / "out.txt", err = outputs / "err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Without a display: a program that would show its refusal in a message box says it on standard error.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY="))
      environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Outcome run;
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data()) == 0) {
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

struct Program {
  const char* name;
  const char* path;
  const char* refusal;  // what its refusal of an unknown option says; null: the option itself
};

const Program kPrograms[] = {
    {"hall", HALL_PATH, nullptr},
    {"hallrun", HALLRUN_PATH, nullptr},
    {"vxpack", VXPACK_PATH, nullptr},
    {"vxsign", VXSIGN_PATH, nullptr},
    {"vxserver", VXSERVER_PATH, nullptr},
    {"vxrelease", VXRELEASE_PATH, nullptr},
    {"vxdemoart", VXDEMOART_PATH, "usage"},
    // The updater refuses every command line but its two with the one message the hall's users know.
    {"Update", UPDATE_PATH, "please enter the game through the hall"},
};

TEST(ProgramOptionsTest, HelpAndVersionAnswerAndUnknownOptionsAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* inOut;  // what standard output holds
    const char* inErr;  // what standard error holds
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage", ""},
      {{"--version"}, 0, " (vxclient) ", ""},
      {{"--no-such-option"}, 2, "", "--no-such-option"},
      {{"--no-such-option", "5"}, 2, "", "--no-such-option"},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      platform::testing::TempFolder folder;
      const Outcome run = RunProgram(folder.path(), folder.path(), program.path, c.arguments);
      const std::string line = std::string(program.name) + " " + c.arguments[0];
      EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
      EXPECT_NE(run.out.find(c.inOut), std::string::npos) << line << " printed: " << run.out;
      const std::string said = c.exitCode == 2 && program.refusal ? program.refusal : c.inErr;
      EXPECT_NE(run.err.find(said), std::string::npos) << line << " said: " << run.err;
      if (c.exitCode == 2) {
        EXPECT_TRUE(run.out.empty()) << line << " printed: " << run.out;
      }
    }
    platform::testing::TempFolder outputs;
    const Outcome version =
        RunProgram(std::filesystem::temp_directory_path(), outputs.path(), program.path, {"--version"});
    EXPECT_EQ(version.out.rfind(std::string(program.name) + " (vxclient) ", 0), 0u) << version.out;
  }
}

// A hall started while another holds the one-instance guard ends at once, before it looks for a display,
// and says why.
TEST(ProgramOptionsTest, ASecondHallSaysWhyItEnds) {
  platform::InstanceGuard first;
  // The hall of another test may hold it for a while.
  for (int tries = 0; !first.Acquire(CVXApp::kInstanceGuardName); ++tries) {
    if (tries == 600) GTEST_SKIP() << "another hall runs for this user all along";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  platform::testing::TempFolder folder;
  const Outcome run = RunProgram(folder.path(), folder.path(), HALL_PATH, {"-n"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "hall: another hall runs for this user; this one ends.\n");
  first.Release();
  const Outcome alone = RunProgram(folder.path(), folder.path(), HALL_PATH, {"-n"});
  EXPECT_EQ(alone.err.find("another hall"), std::string::npos) << alone.err;
}

}  // namespace
