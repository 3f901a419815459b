// Test and benchmark helper: Debian's lighttpd serving a folder of static files on a free loopback port,
// with its configuration generated into a temporary folder; stopped (and the folder removed) on destruction.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace httpkernel::testing {

class WebServer {
 public:
  // With a certificate and its key (PEM files), the server speaks HTTPS.
  struct Tls {
    std::filesystem::path certificate;
    std::filesystem::path key;
  };
  explicit WebServer(std::filesystem::path root, std::optional<Tls> tls = std::nullopt);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // False when lighttpd is not installed or did not start (the reason is in error()).
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "127.0.0.1:PORT", as update.ini names an update server; Url gives http:// or https:// addresses.
  std::string address() const;
  std::string Url(std::string_view path) const;
  // The access log: one line per request, "STATUS METHOD PATH".
  std::string AccessLog() const;

 private:
  bool Start();

  std::filesystem::path root_;
  std::optional<Tls> tls_;
  std::filesystem::path work_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

}  // namespace httpkernel::testing
