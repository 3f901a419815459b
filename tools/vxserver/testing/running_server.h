// vxserver on ephemeral loopback ports, run on a thread of its own inside a test, its log kept for the test
// to look at. Test code only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "tools/vxserver/account_database.h"
#include "tools/vxserver/platform_server.h"

namespace vxserver::testing {

class RunningServer {
 public:
  explicit RunningServer(const std::filesystem::path& data) : accounts_(data / "accounts.sqlite") {
    config_.dataFolder = data;
    config_.loginPort = config_.registerPort = config_.hallPort = config_.picturePort = 0;
  }
  ~RunningServer() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  AccountDatabase& Accounts() { return accounts_; }
  // Set before Start().
  ConnectionLimits& Limits() { return config_.limits; }

  bool Start() {
    server_ = std::make_unique<PlatformServer>(io_, config_, accounts_, [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    });
    if (!server_->Error().empty()) return false;
    thread_ = std::thread([this] { io_.run(); });
    return true;
  }
  std::uint16_t Port(Role role) const { return server_->Port(role); }
  int OpenConnections() const { return server_->OpenConnections(); }

  // How many log lines so far contain `text`.
  int Logged(const std::string& text) {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const std::string& line : log_) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  asio::io_context io_;
  ServerConfig config_;
  AccountDatabase accounts_;
  std::unique_ptr<PlatformServer> server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

}  // namespace vxserver::testing
