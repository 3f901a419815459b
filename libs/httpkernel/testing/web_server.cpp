/*
 * Runs lighttpd as a child process for tests and benchmarks. The constructor makes a temporary
 * folder and calls Start up to five times; each try picks a port, writes a configuration, spawns
 * the program and polls until it serves. The process id is stored only after a confirmed start, so
 * it decides both running() and whether the destructor has a child to end. Logs and configuration
 * live in the temporary folder and go with it.
 */
#include "libs/httpkernel/testing/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace httpkernel::testing {

namespace {

// Takes the first candidate this process may execute; an empty path means none was found.
fs::path FindLighttpd() {
  for (const char* candidate : {"/usr/sbin/lighttpd", "/usr/local/sbin/lighttpd", "/usr/bin/lighttpd"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// Shows only that something listens on the port, not who; Start therefore pairs it with the log
// check.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

// A log that doesn't exist yet reads as empty text and gives false, so it can be polled from the
// moment of the spawn.
bool LogSaysStarted(const fs::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {}).find("server started") != std::string::npos;
}

// Binds to port 0 so that the system chooses, then closes the socket to leave the port to the
// caller. Nothing reserves it afterwards. Returns 0 on failure.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

WebServer::WebServer(fs::path root, std::optional<Tls> tls)
    : root_(fs::absolute(std::move(root))), tls_(std::move(tls)) {
  std::string pattern = (fs::temp_directory_path() / "vxweb-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, hence the modifiable string. On failure
  // `work_` stays empty and the destructor removes nothing.
  if (!mkdtemp(pattern.data())) {
    error_ = "no temporary folder";
    return;
  }
  work_ = pattern;
  // Another program may take the port between the probe and lighttpd's bind: try a few.
  for (int tries = 0; tries < 5 && !Start(); ++tries) {
  }
}

WebServer::~WebServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it has ended before its folder is deleted.
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  if (!work_.empty()) fs::remove_all(work_, ignored);
}

// The result means "stop trying", not "started": true is also returned for failures a new port
// wouldn't cure, with the reason in `error_`. False asks the constructor for another try.
bool WebServer::Start() {
  const fs::path lighttpd = FindLighttpd();
  if (lighttpd.empty()) {
    error_ = "lighttpd is not installed";
    return true;  // no point in trying again
  }
  port_ = FreeLoopbackPort();
  const fs::path config = work_ / "lighttpd.conf";
  std::error_code ignored;
  // A "server started" line left from an earlier try would satisfy LogSaysStarted for the new
  // process.
  fs::remove(work_ / "error.log", ignored);  // a failed start's lines
  {
    // The inner block closes the stream, so the configuration is fully written before lighttpd
    // reads it.
    std::ofstream out(config, std::ios::trunc);
    out << "server.document-root = \"" << root_.string() << "\"\n"
        << "server.bind = \"127.0.0.1\"\n"
        << "server.port = " << port_ << "\n"
        << "server.errorlog = \"" << (work_ / "error.log").string() << "\"\n"
        << "server.modules = ( \"mod_accesslog\"" << (tls_ ? ", \"mod_openssl\"" : "") << " )\n"
        << "accesslog.filename = \"" << (work_ / "access.log").string() << "\"\n"
        << "accesslog.format = \"%>s %m %U\"\n"
        << "server.max-keep-alive-requests = 100\n"
        << "mimetype.assign = ( \"\" => \"application/octet-stream\" )\n";
    if (tls_) {
      out << "ssl.engine = \"enable\"\n"
          << "ssl.pemfile = \"" << fs::absolute(tls_->certificate).string() << "\"\n"
          << "ssl.privkey = \"" << fs::absolute(tls_->key).string() << "\"\n";
    }
  }
  const std::string program = lighttpd.string();
  const std::string configText = config.string();
  // "-D" keeps lighttpd in the foreground, so the spawned process id is the server's own and can
  // be signalled and waited for. The array points into the two strings above, which must outlive
  // the spawn.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-D"),
                             const_cast<char*>("-f"), const_cast<char*>(configText.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string log = (work_ / "stderr.log").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order added, so standard output is already the log file when standard
  // error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number directly; `pid` is of no use in that case.
  if (result != 0) {
    error_ = "lighttpd could not be started";
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ours only once its log says it started and it still runs: another program may hold the port (and answer
  // there), and lighttpd then ends with "can't bind".
  const fs::path errors = work_ / "error.log";
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG only looks: it returns 0 while the child still runs, so the loop goes on polling.
    if (waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up, the port was taken perhaps
    if (LogSaysStarted(errors) && Accepts(port_)) {
      pid_ = pid;
      // Clears the message an earlier failed try may have left.
      error_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::ifstream in(log);
  error_ = "lighttpd did not start: " + std::string(std::istreambuf_iterator<char>(in), {});
  return false;
}

std::string WebServer::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string WebServer::Url(std::string_view path) const {
  // The slash is added here, so `path` is given without one: "a.bin" becomes "/a.bin" after the
  // port.
  return (tls_ ? "https://" : "http://") + address() + "/" + std::string(path);
}

std::string WebServer::AccessLog() const {
  std::ifstream in(work_ / "access.log");
  // Reads the file afresh on each call; a log not yet created gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace httpkernel::testing
