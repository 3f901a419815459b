// One download on a worker thread of its own: the body goes to a part file beside the target, which is
// renamed over the target once complete.
//
//   Execute --> attempt --ok--> rename part over target --> Complete (3)
//                  |  ^
//    network, 5xx, |  | after a back-off delay (Retrying, 2)
//    body too long v  |
//                 retry left? --no--> Failed (4)
//    4xx, disk full, target unwritable ---------> Failed (4)
//
// A later attempt (or a later task on the same target) resumes the part with a range request guarded by the
// server's validator; an answer with the whole file restarts it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "libs/httpkernel/http_kernel.h"
#include "libs/httpkernel/task_options.h"

namespace httpkernel {

enum TaskStatus { kStarted = 0, kReceiving = 1, kRetrying = 2, kComplete = 3, kFailed = 4 };

class DownloadTask {
 public:
  explicit DownloadTask(HTTP_TASK name) : name_(name) {}
  ~DownloadTask() { Stop(); }
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  bool Init(std::string url, std::filesystem::path target, std::string_view options);
  void SetErrorCallback(HTTP_ErrorCallback callback) { callback_.store(callback); }
  bool Execute();
  // Asks the worker to stop and waits for it.
  void Stop();

  int Status() const { return status_.load(); }
  std::int64_t Total() const { return total_.load(); }
  std::int64_t Have() const { return have_.load(); }
  double Rate() const;
  int SecondsLeft() const;
  int SecondsRun() const;

  static std::filesystem::path PartPath(const std::filesystem::path& target);
  static std::filesystem::path InfoPath(const std::filesystem::path& target);

 private:
  enum class Outcome { Complete, Retry, Fail, Stopped };
  struct Attempt;

  void Run();
  Outcome TryOnce();
  void Report(int code, const std::string& message);
  void Sample(bool force);
  bool WaitBeforeRetry(int delayMs);

  const HTTP_TASK name_;
  std::string url_;
  std::filesystem::path target_;
  TaskOptions options_;
  bool initialised_ = false;

  std::atomic<HTTP_ErrorCallback> callback_{nullptr};
  std::atomic<int> status_{kStarted};
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> have_{0};
  std::atomic<bool> stop_{false};
  // Worker thread only: whether the last attempt took the part further than any attempt before it, and how
  // far that was. Bytes that an answer of the whole file only wrote again are no progress.
  bool progressed_ = false;
  std::int64_t furthest_ = 0;
  std::chrono::steady_clock::time_point started_;

  mutable std::mutex lock_;  // the rate samples and the retry wait
  std::condition_variable wake_;
  struct RateSample {
    std::chrono::steady_clock::time_point when;
    std::int64_t have;
  };
  std::deque<RateSample> samples_;
  std::thread worker_;
};

}  // namespace httpkernel
