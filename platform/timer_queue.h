// A timer queue: periodic or one-shot timers whose callbacks run on the queue's worker threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class TimerQueue {
 public:
  using TimerId = std::uint64_t;

  explicit TimerQueue(unsigned workers = 2);
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;
  // Deletes every timer (waiting for running callbacks) and stops the workers.
  ~TimerQueue();

  // Runs `callback` after dueMs and then every periodMs (0: once). A callback that outlasts its period
  // skips the runs it missed instead of running in a burst; one timer's callback never overlaps itself.
  // Returns the timer's id, never 0.
  TimerId Create(std::uint32_t dueMs, std::uint32_t periodMs, std::function<void()> callback);

  // The timer never runs again. Waits for a callback of it that is running, unless called from that
  // callback. False when there is no such timer.
  bool Delete(TimerId id);

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer;

  void Work();
  void Unschedule(const Timer& timer);

  std::mutex mutex_;
  std::condition_variable wake_;      // the schedule changed or the queue stops
  std::condition_variable finished_;  // a callback returned
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
  std::multimap<Clock::time_point, TimerId> schedule_;
  TimerId lastId_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform
