// Test helper: a loopback server that answers each request with a script of the test, to play the faults
// a real web server never shows on demand (a dropped connection, a trickle, a wrong range, silence). It
// reads one request head per connection and leaves the answer, byte for byte, to the script.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httpkernel::testing {

struct Request {
  int index = 0;  // 0 for the first request the server saw
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string Header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

class FaultConnection {
 public:
  FaultConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  bool Send(std::string_view bytes);
  // A head with the status line, Content-Length (unless negative) and the extra header lines.
  bool SendHead(int status, long long contentLength, std::string_view extraHeaders = {});
  // Sleeps, but returns early (false) when the server stops.
  bool Pause(int milliseconds);
  bool stopping() const { return stopping_.load(); }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

class FaultServer {
 public:
  using Script = std::function<void(const Request&, FaultConnection&)>;
  explicit FaultServer(Script script);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool running() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(std::string_view path) const { return "http://" + address() + "/" + std::string(path); }
  std::vector<Request> Requests() const;

 private:
  void Accept();
  void Serve(int fd);

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::vector<Request> requests_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A body of `size` bytes that differs at every offset (so that a misplaced range shows).
std::string PatternBytes(std::size_t size, unsigned seed = 1);

}  // namespace httpkernel::testing
