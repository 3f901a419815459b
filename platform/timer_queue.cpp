/*
 * Runs callbacks at set times on a fixed pool of worker threads. One mutex guards the map of
 * timers and the schedule ordered by due time. A worker takes the earliest entry off the schedule,
 * runs its callback without the lock and puts a periodic timer back afterwards, so a timer never
 * overlaps itself.
 */
#include "platform/timer_queue.h"

#include <algorithm>

#include "platform/debug_trace.h"

namespace platform {

struct TimerQueue::Timer {
  TimerId id;
  Clock::time_point due;
  Clock::duration period;
  std::function<void()> callback;
  bool scheduled = false;
  bool running = false;
  std::thread::id runner;
};

TimerQueue::TimerQueue(unsigned workers) {
  // At least one worker, since with none no timer would run.
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) workers_.emplace_back([this] { Work(); });
}

TimerQueue::~TimerQueue() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  schedule_.clear();
  wake_.notify_all();
  finished_.wait(lock, [this] {
    return std::none_of(timers_.begin(), timers_.end(),
                        [](const auto& entry) { return entry.second->running; });
  });
  timers_.clear();
  lock.unlock();
  for (std::thread& worker : workers_) worker.join();
}

TimerQueue::TimerId TimerQueue::Create(std::uint32_t dueMs, std::uint32_t periodMs,
                                       std::function<void()> callback) {
  auto timer = std::make_shared<Timer>();
  timer->due = Clock::now() + std::chrono::milliseconds(dueMs);
  timer->period = std::chrono::milliseconds(periodMs);
  timer->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  timer->id = ++lastId_;
  timer->scheduled = true;
  schedule_.emplace(timer->due, timer->id);
  timers_.emplace(timer->id, timer);
  wake_.notify_all();
  return timer->id;
}

bool TimerQueue::Delete(TimerId id) {
  std::unique_lock lock(mutex_);
  auto found = timers_.find(id);
  if (found == timers_.end()) return false;
  // Keeps the timer alive after its map entry is gone, as `running` is still read below.
  std::shared_ptr<Timer> timer = found->second;
  timers_.erase(found);
  Unschedule(*timer);
  // A callback deleting its own timer must not wait, because it would wait for itself.
  if (timer->running && timer->runner != std::this_thread::get_id()) {
    finished_.wait(lock, [&] { return !timer->running; });
  }
  return true;
}

void TimerQueue::Unschedule(const Timer& timer) {
  if (!timer.scheduled) return;
  auto [first, last] = schedule_.equal_range(timer.due);
  for (auto entry = first; entry != last; ++entry) {
    // Several timers can share a due time; the id picks the right one.
    if (entry->second == timer.id) {
      schedule_.erase(entry);
      break;
    }
  }
}

void TimerQueue::Work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (schedule_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = schedule_.begin();
    if (Clock::time_point due = next->first; due > Clock::now()) {
      wake_.wait_until(lock, due);  // a copy: the entry may go while this thread waits
      continue;
    }
    TimerId id = next->second;
    schedule_.erase(next);
    auto found = timers_.find(id);
    if (found == timers_.end()) continue;
    std::shared_ptr<Timer> timer = found->second;
    timer->scheduled = false;
    timer->running = true;
    timer->runner = std::this_thread::get_id();
    // Released so that the callback can itself call Create or Delete.
    lock.unlock();
    try {
      timer->callback();
    } catch (...) {
      DebugTrace("timer callback failed with an exception");
    }
    lock.lock();
    timer->running = false;
    finished_.notify_all();
    // A timer without a period stays in the map until it is deleted.
    if (stopping_ || timer->period == Clock::duration::zero() || !timers_.contains(id)) continue;
    // The next run on the timer's own grid, after now.
    Clock::time_point now = Clock::now();
    timer->due += timer->period;
    // Skips missed runs. With period 100, due 1000 and now 1250, the due time moves to 1100 and
    // then by (150 / 100 + 1) * 100 to 1300.
    if (timer->due <= now) timer->due += ((now - timer->due) / timer->period + 1) * timer->period;
    timer->scheduled = true;
    schedule_.emplace(timer->due, id);
  }
}

}  // namespace platform
