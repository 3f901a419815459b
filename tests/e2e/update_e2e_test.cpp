// The updater program itself, as the hall starts it: a test publisher's release served by lighttpd brings an
// installation up to date in two processes (self-update) and starts the hall; a download killed midway is
// finished by the next run; the window is photographed during a download and at half of it. Needs a display
// (./run test provides Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "libs/httpkernel/testing/fault_server.h"
#include "libs/httpkernel/testing/web_server.h"
#include "platform/profile.h"
#include "platform/signature.h"
#include "platform/test_bmp.h"
#include "platform/test_folder.h"
#include "tools/vxrelease/release_builder.h"
#include "update/testing/one_newer_pack.h"
#include "update_test_key.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the children
// get the test's environment, DISPLAY included.
extern char** environ;

namespace fs = std::filesystem;
using httpkernel::testing::FaultConnection;
using httpkernel::testing::Request;
using platform::testing::TempFolder;

namespace {

// Must match the colour of Loading.bmp in Client, 40, 160, 60, in the exact spelling that convert
// prints, because the two are compared as text.
constexpr char kBarColour[] = "srgb(40,160,60)";

// An empty DISPLAY counts as none, like a missing one.
bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// A program started with its arguments, killed if still running when this goes.
class Process {
 public:
  Process(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    // args has to be complete before the next loop takes pointers into its strings, as a later
    // insertion could move them. By convention the first argument is the program itself.
    std::vector<std::string> args = {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_APPEND keeps what earlier processes wrote, so several runs of one client share a log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Comes after the open, so that the error output goes to the file as well; the actions run in
    // the order they are added.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    // The test for a positive number matters: kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) Kill();
  }
  // SIGKILL cannot be caught, so the program gets no chance to tidy up, which is what the test of
  // a broken download needs. Waiting afterwards collects the ended process and resets pid_, so the
  // destructor does nothing more.
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  // The exit status, or -1 once killed.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits for a condition of files the programs write: a guard against a hang, not a measure.
bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
  // The steady clock is not moved by changes to the system time.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the limit, so one that already holds succeeds at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Gives 0 for a file that does not exist yet, so a download can be polled from before its first
// byte.
std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : size;
}

// A client installation: the updater and its library from the build, settings, pictures, a hall program
// that notes its arguments, and the eight hall packs at version 1.0.0.
struct Client {
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order they are declared.
  TempFolder folder;
  fs::path hallStarted = folder.path() / "hall-started";
  fs::path log = folder.path() / "output.txt";

  explicit Client(const std::string& serverAddress) {
    fs::copy_file(UPDATE_TEST_PROGRAM, folder.path() / "Update");
    fs::copy_file(HTTPKERNEL_LIBRARY, folder.path() / "HttpKernel.so");
    folder.Write("update.ini", "[ServerDX]\r\nAddress0=" + serverAddress + "\r\n");
    folder.Write("local.ini", "[Name]\r\nName=vxhall\r\n[URL]\r\nHttp=\r\ndown=\r\n");
    // The two colours differ, so one pixel tells bar from background. The bar picture is 500 wide,
    // which makes one percent 5 pixels.
    folder.Write("res/Image/img_updatebk.bmp", platform::testing::SolidBmpFile(550, 286, 225, 236, 246));
    folder.Write("res/Image/Loading.bmp", platform::testing::SolidBmpFile(500, 10, 40, 160, 60));
    const fs::path hall = folder.Write("vxhall", HallScript(hallStarted));
    // The updater has to start this file, so it needs the right to be executed.
    fs::permissions(hall, fs::perms::owner_all);
    for (const char* pack : {"hall/script", "hall/image", "hall/ui", "hall/sound", "hall/prop", "game/script",
                             "game/image", "game/ui"}) {
      folder.Write(std::string(pack) + "/game.ini", "[VERSION]\r\nversion=1.0.0\r\n");
      // The pack file repeats the last part of its folder: hall/ui holds ui.vxp.
      const std::string name = fs::path(pack).filename().string();
      folder.Write(std::string(pack) + "/" + name + ".vxp", "old " + name);
    }
  }
  // Static and given a path, so that a release can carry a hall program that reports to the same
  // file as the installed one.
  static std::string HallScript(const fs::path& seen) { return TempFolder::ArgumentRecorder(seen); }
  // The Process is built directly in the caller's variable; no temporary exists whose destructor
  // would kill the program.
  Process Start(const std::string& argument) const {
    return Process(folder.path() / "Update", {argument}, log);
  }
  std::string Read(const std::string& relative) const { return TempFolder::Read(folder.path() / relative); }
  std::string Output() const { return TempFolder::Read(log); }
};

// The window of the updater on the screen, saved to `png`; the colour of one of its pixels.
bool Photograph(const std::string& png) {
  // The window is found by its title. The steps are chained, so without a window the id is empty
  // and import is not run.
  const std::string command =
      "id=$(xwininfo -name '游戏平台-更新' | awk '/Window id:/ {print $4}') && [ -n \"$id\" ] && "
      "import -window \"$id\" '" +
      png + "'";
  return std::system(command.c_str()) == 0;
}

std::string PixelOf(const std::string& png, int x, int y) {
  // Writes the colour as text beside the picture and reads it back from there.
  const std::string command = "convert '" + png + "' -format '%[pixel:p{" + std::to_string(x) + "," +
                              std::to_string(y) + "}]' info: > '" + png + ".pixel'";
  if (std::system(command.c_str()) != 0) return {};
  return TempFolder::Read(png + ".pixel");
}

// The order of the preparation is fixed: the server gives the address for the client, the client
// gives the path its hall reports to, the release's hall program is written with that path, and
// only then is the release built and signed.
TEST(UpdaterProgramTest, AReleaseBringsTheInstallationUpToDateReplacesTheUpdaterAndStartsTheHall) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TempFolder publisher, release;
  fs::copy_file(UPDATE_TEST_PROGRAM, publisher.path() / "Update");
  fs::copy_file(HTTPKERNEL_LIBRARY, publisher.path() / "HttpKernel.so");
  // The release's updater is a byte longer, so that the replacement shows.
  { std::ofstream(publisher.path() / "Update", std::ios::app) << '\n'; }
  publisher.Write("local.ini", "[Name]\r\nName=vxhall\r\n[URL]\r\nHttp=\r\ndown=\r\n");
  // Only this pack is newer than the client's 1.0.0.
  publisher.Write("hall/ui/game.ini", "[VERSION]\r\nversion=1.1.0\r\n");
  publisher.Write("hall/ui/ui.vxp", "new ui");
  httpkernel::testing::WebServer server(release.path());
  ASSERT_TRUE(server.running()) << server.error();
  Client client(server.address());
  const fs::path hall = publisher.Write("vxhall", Client::HallScript(client.hallStarted));
  fs::permissions(hall, fs::perms::owner_all);
  ASSERT_TRUE(vxrelease::BuildRelease(publisher.path(), release.path(), TEST_SECRET_KEY).ok);

  Process updater = client.Start("-a");
  // The hall's report is the last visible step, so waiting for it covers both updater processes;
  // the status read next is that of the first one alone.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client.hallStarted); }, 90)) << client.Output();
  EXPECT_EQ(updater.Wait(), 0);
  // The hall may start before the temporary updater is removed. The result is not used here
  // because the loop below checks the file.
  WaitFor([&] { return !fs::exists(client.folder.path() / "update1"); }, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client.Read("hall-started"), "-n\n");
  // The release calls the updater update1.exe and its library HttpKernel1.dll; installed, they
  // take the names Update and HttpKernel.so.
  EXPECT_EQ(client.Read("Update"), TempFolder::Read(release.path() / "update1.exe"))
      << "the new updater took the name";
  EXPECT_EQ(client.Read("HttpKernel.so"), TempFolder::Read(release.path() / "HttpKernel1.dll"));
  for (const char* gone : {"update1", "HttpKernel1.so", "~HttpKernel.so"}) {
    EXPECT_FALSE(fs::exists(client.folder.path() / gone)) << gone;
  }
  EXPECT_EQ(client.Read("hall/ui/ui.vxp"), "new ui");
  EXPECT_EQ(
      platform::ProfileReadString(client.folder.path() / "hall/ui/game.ini", "VERSION", "version", "", 200),
      "1.1.0");
  // The client's own record must hold the same value as the release's list for each of these
  // files.
  const fs::path vercli = client.folder.path() / "vercli.ini";
  for (const char* key : {"update1.exe", "HttpKernel1.dll", "vxhall.exe", "local.ini"}) {
    EXPECT_EQ(platform::ProfileReadString(vercli, "vers", key, "", 200),
              platform::ProfileReadString(release.path() / "verser.ini", "vers", key, "", 200))
        << key;
  }
  // The installed hall program still carries the publisher's signature, and it fits the test key.
  EXPECT_TRUE(platform::VerifyPublisherSignature(client.folder.path() / "vxhall", kTestPublisherKeyHex));
}

// The update server of the photographs and of the killed run: one newer pack, whose body `pack` sends.
using PackServer = update_testing::OneNewerPackServer;

// 400000 bytes, so a fifth is 80000 and half is 200000. The patterned content shows a wrongly
// joined download.
const std::string kPack = httpkernel::testing::PatternBytes(400000);

TEST(UpdaterProgramTest, TheWindowDuringADownloadAndAtHalfOfIt) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  // Declared before the server, so it outlives the handler that reads it.
  std::atomic<bool> toHalf{false};
  PackServer server([&](const Request&, FaultConnection& connection) {
    // Announces the full length although only part follows, so the share received is known: 80000
    // of 400000 is 20%.
    connection.SendHead(200, static_cast<long long>(kPack.size()), "ETag: \"p\"\r\n");
    connection.Send(std::string_view(kPack).substr(0, kPack.size() / 5));
    // Holds the download still until the photograph is taken; a false from Pause ends the wait
    // too.
    while (!toHalf.load() && connection.Pause(20)) {
    }
    // Sends 120000 bytes from 80000 on, which brings the total to 200000.
    connection.Send(std::string_view(kPack).substr(kPack.size() / 5, kPack.size() / 2 - kPack.size() / 5));
    while (connection.Pause(20)) {
    }
  });
  Client client(server.server.address());
  const fs::path part = client.folder.path() / "hall/ui/ui.vxp.part";
  Process updater = client.Start("-a");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(part) == kPack.size() / 5; })) << client.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));  // two polls of the window
  const std::string during = std::string(VX_BINARY_DIR) + "/update_window_downloading.png";
  ASSERT_TRUE(Photograph(during));
  // The bar starts at x = 25 and is 100 pixels long at 20%, so it covers 25 to 124: 30 lies
  // inside, 145 outside.
  EXPECT_EQ(PixelOf(during, 25 + 5, 226), kBarColour) << "20%: the bar has begun";
  EXPECT_NE(PixelOf(during, 25 + 120, 226), kBarColour) << "and ends at 100 pixels";

  toHalf.store(true);
  ASSERT_TRUE(WaitFor([&] { return SizeOf(part) == kPack.size() / 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  const std::string half = std::string(VX_BINARY_DIR) + "/update_window_half.png";
  ASSERT_TRUE(Photograph(half));
  // At half it covers 25 to 274, so 270 lies inside and 281 just outside.
  EXPECT_EQ(PixelOf(half, 25 + 245, 226), kBarColour) << "50% is 250 pixels";
  EXPECT_NE(PixelOf(half, 25 + 256, 226), kBarColour);
  // The server never sends the rest, so the updater would not finish by itself.
  updater.Kill();
}

TEST(UpdaterProgramTest, AnUpdaterKilledMidDownloadLosesNothingAndTheNextRunCompletes) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  std::atomic<bool> well{false};
  PackServer server([&](const Request& request, FaultConnection& connection) {
    // The first run gets half of the pack and then silence, so the kill falls at a known point.
    if (!well.load()) {
      connection.SendHead(200, static_cast<long long>(kPack.size()), "ETag: \"p\"\r\n");
      connection.Send(std::string_view(kPack).substr(0, kPack.size() / 2));
      while (connection.Pause(20)) {
      }
      return;
    }
    // "bytes=200000-" without its first 6 characters starts with the number, and stoul stops at
    // the dash. The answer is then 200000 bytes, marked 200000-399999/400000, under the same ETag
    // as before, so both halves belong to one file.
    const std::size_t from = std::stoul(request.Header("range").substr(6));
    connection.SendHead(206, static_cast<long long>(kPack.size() - from),
                        "ETag: \"p\"\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                            std::to_string(kPack.size() - 1) + "/" + std::to_string(kPack.size()) + "\r\n");
    connection.Send(std::string_view(kPack).substr(from));
  });
  Client client(server.server.address());
  const fs::path part = client.folder.path() / "hall/ui/ui.vxp.part";
  {
    Process updater = client.Start("-a");
    ASSERT_TRUE(WaitFor([&] { return SizeOf(part) == kPack.size() / 2; })) << client.Output();
    updater.Kill();
  }
  // The unfinished download stays in the .part file; the installed pack is untouched and the hall
  // was not started.
  EXPECT_EQ(client.Read("hall/ui/ui.vxp"), "old ui");
  EXPECT_FALSE(fs::exists(client.hallStarted));

  well.store(true);
  Process rerun = client.Start("-a");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client.hallStarted); })) << client.Output();
  EXPECT_EQ(rerun.Wait(), 0);
  EXPECT_EQ(client.Read("hall/ui/ui.vxp"), kPack);
  EXPECT_EQ(
      platform::ProfileReadString(client.folder.path() / "hall/ui/game.ini", "VERSION", "version", "", 200),
      "2.0.0");
  // The last request asked only for the missing half, so the bytes kept from the killed run were
  // used.
  EXPECT_EQ(server.server.Requests().back().Header("range"), "bytes=200000-");
}

TEST(UpdaterProgramTest, AnswersHelpAndVersionAndRefusesOtherArgumentsWithoutADisplay) {
  TempFolder folder;
  // The library is deliberately not copied, so that -a fails for lack of it before a display
  // matters.
  fs::copy_file(UPDATE_TEST_PROGRAM, folder.path() / "Update");
  const fs::path out = folder.path() / "out.txt";
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "usage: Update -a"},  {{"--version"}, 0, "Update (vxclient)"},
      {{"--bogus"}, 2, "through the hall"}, {{}, 2, "through the hall"},
      {{"-A"}, 2, "through the hall"},      {{"-a"}, 1, "download library"},  // no HttpKernel.so beside it
  };
  for (const auto& c : cases) {
    // env removes both display variables and then becomes the updater, so the status read below is
    // the updater's own. -A is refused, as the arguments are matched by case.
    std::vector<std::string> arguments = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                          (folder.path() / "Update").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Process appends to its output file, so the text of the case before would otherwise still be
    // found.
    fs::remove(out);
    Process process("/usr/bin/env", arguments, out);
    EXPECT_EQ(process.Wait(), c.status) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_NE(TempFolder::Read(out).find(c.says), std::string::npos) << TempFolder::Read(out);
  }
}

}  // namespace
