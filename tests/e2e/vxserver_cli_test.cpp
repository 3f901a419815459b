// The vxserver program run as a user runs it: the account commands, checked in the database they keep, and
// the server itself when the system runs short of file handles.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "libs/commlib/testing/loopback_peer.h"

#include "platform/md5.h"
#include "platform/shell.h"
#include "platform/test_folder.h"
#include "tools/vxserver/account_database.h"

namespace {

int Vxserver(const std::filesystem::path& data, std::vector<std::string> arguments) {
  arguments.push_back("--data");
  arguments.push_back(data.string());
  return platform::SpawnAndWait(VXSERVER_PATH, arguments);
}

TEST(VxserverCommandTest, AccountsAreAddedBannedAndListed) {
  platform::testing::TempFolder data;
  struct Step {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Step steps[] = {
      {{"accounts", "add", "demo", "secret", "演示", "--money", "250"}, 0},
      {{"accounts", "add", "DEMO", "other"}, 1},  // names are compared without case
      {{"accounts", "add", "second", "pw", "演示"}, 1},
      {{"accounts", "add", "bob", "pw"}, 0},
      {{"accounts", "ban", "bob"}, 0},
      {{"accounts", "ban", "nobody"}, 1},
      {{"accounts", "list"}, 0},
      {{"accounts", "add", "x"}, 2},
      {{"accounts", "add", "y", "pw", "--money", "lots"}, 2},
      {{"accounts", "frobnicate"}, 2},
      {{"frobnicate"}, 2},
      {{"serve", "--frobnicate", "x"}, 2},  // an unknown option is refused, not ignored
      {{"accounts", "list", "--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Step& step : steps) {
    std::string line;
    for (const std::string& word : step.arguments) line += word + " ";
    EXPECT_EQ(Vxserver(data.path(), step.arguments), step.exitCode) << line;
  }

  vxserver::AccountDatabase accounts(data.path() / "accounts.sqlite");
  ASSERT_TRUE(accounts.IsOpen());
  const std::optional<vxserver::Account> demo = accounts.Find("Demo");
  ASSERT_TRUE(demo.has_value());
  EXPECT_EQ(demo->id, 10000);
  EXPECT_EQ(demo->nickname, "演示");
  EXPECT_EQ(demo->money, 250);
  EXPECT_EQ(demo->digest, CVXMD5("secret").HexDigestA());
  EXPECT_FALSE(demo->banned);
  const std::optional<vxserver::Account> bob = accounts.Find("bob");
  ASSERT_TRUE(bob.has_value());
  EXPECT_TRUE(bob->banned);
  EXPECT_EQ(bob->id, 10001);
  EXPECT_EQ(accounts.All().size(), 2u);
}

// vxserver serving on free ports with at most `maxFiles` file handles, its output in a file; stopped at the
// end.
class LimitedServer {
 public:
  LimitedServer(const std::filesystem::path& data, rlim_t maxFiles) : data_(data) {
    const std::string out = (data / "out.txt").string();
    const std::string ports = (data / "ports.txt").string();
    std::vector<std::string> words = {VXSERVER_PATH, "serve", "--data", data.string(), "--ports-file", ports};
    for (const char* option : {"--login-port", "--register-port", "--hall-port", "--picture-port"}) {
      words.push_back(option);
      words.push_back("0");
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      const rlimit limit{maxFiles, maxFiles};
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 1) < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~LimitedServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // The hall port once the server is listening, 0 when it did not come up.
  std::uint16_t HallPort() const {
    for (int i = 0; i < 2000; ++i) {
      const std::string ports = platform::testing::TempFolder::Read(data_ / "ports.txt");
      if (const std::size_t at = ports.find("hall="); at != std::string::npos)
        return static_cast<std::uint16_t>(std::stoi(ports.substr(at + 5)));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  std::string Output() const { return platform::testing::TempFolder::Read(data_ / "out.txt"); }

 private:
  std::filesystem::path data_;
  pid_t pid_ = -1;
};

TEST(VxserverServeTest, KeepsAcceptingAfterRunningOutOfFileHandles) {
  platform::testing::TempFolder data;
  LimitedServer server(data.path(), 32);
  const std::uint16_t port = server.HallPort();
  ASSERT_NE(port, 0) << server.Output();

  // More clients than the server has handles for: the last ones wait in the backlog and the accepts fail.
  std::vector<std::unique_ptr<commlib::testing::PeerConnection>> crowd;
  for (int i = 0; i < 40; ++i) {
    auto client = commlib::testing::ConnectLoopback(port);
    ASSERT_TRUE(client) << i;
    crowd.push_back(std::move(client));
  }
  for (int i = 0; i < 2000 && server.Output().find("accept failed") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(server.Output().find("hall accept failed: Too many open files"), std::string::npos)
      << server.Output();

  // Once handles are free again, a new client is served.
  crowd.clear();
  auto late = commlib::testing::ConnectLoopback(port);
  ASSERT_TRUE(late);
  const auto request = late->ReadPacket();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->command, 5);  // the identify request every hall client gets
}

}  // namespace
