/*
 * Exercises the timer queue through its public calls on real threads. The callbacks report through
 * atomics and promises, and a test waits on a future before it asserts, so an event that must
 * happen is never guessed at with a pause. The 20 ms sleeps serve the opposite case: they give a
 * run that must not happen time to show up in a counter.
 */
#include "platform/timer_queue.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(TimerQueue, PeriodicTimerRunsUntilDeleted) {
  platform::TimerQueue queue;
  std::atomic<int> runs{0};
  std::promise<void> thirdRun;
  auto id = queue.Create(1, 1, [&] {
    // Exactly the third run sets the promise, because a second set_value would throw; later runs
    // before Delete only raise the count.
    if (++runs == 3) thirdRun.set_value();
  });
  EXPECT_NE(id, 0u);
  thirdRun.get_future().wait();
  // Delete waits for a run in progress, so the count read next is final.
  ASSERT_TRUE(queue.Delete(id));
  int afterDelete = runs.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), afterDelete);
  EXPECT_FALSE(queue.Delete(id));
}

TEST(TimerQueue, OneShotRunsOnce) {
  platform::TimerQueue queue;
  std::atomic<int> runs{0};
  std::promise<void> ran;
  auto id = queue.Create(0, 0, [&] {
    ++runs;
    ran.set_value();
  });
  ran.get_future().wait();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), 1);
  // A one-shot timer that has run keeps its id until it is deleted, hence true.
  EXPECT_TRUE(queue.Delete(id));
}

TEST(TimerQueue, DeleteWaitsForTheRunningCallback) {
  platform::TimerQueue queue;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  auto id = queue.Create(0, 1000, [&] {
    entered.set_value();
    released.wait();
    finished = true;
  });
  entered.get_future().wait();
  auto deletion = std::async(std::launch::async, [&] { return queue.Delete(id); });
  // Delete cannot return while the callback is held inside.
  EXPECT_EQ(deletion.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(deletion.get());
  // The callback sets the flag after its wait, so true here shows that Delete outlasted the whole
  // callback.
  EXPECT_TRUE(finished.load());
}

TEST(TimerQueue, CallbackMayDeleteItsOwnTimer) {
  platform::TimerQueue queue;
  std::atomic<int> runs{0};
  std::promise<bool> deleted;
  std::atomic<platform::TimerQueue::TimerId> id{0};
  std::promise<void> created;
  std::shared_future<void> ready = created.get_future().share();
  id = queue.Create(0, 1, [&] {
    // With a due time of 0 the callback may start before Create's result is stored; without this
    // wait it could delete id 0.
    ready.wait();
    if (++runs == 1) deleted.set_value(queue.Delete(id));
  });
  created.set_value();
  EXPECT_TRUE(deleted.get_future().get());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), 1);
}

TEST(TimerQueue, TimersRunOnWorkersAndIndependently) {
  platform::TimerQueue queue(2);
  std::promise<std::thread::id> worker;
  std::promise<void> slowEntered, fastRan, releaseSlow;
  std::shared_future<void> slowRelease = releaseSlow.get_future().share();
  auto slow = queue.Create(0, 0, [&] {
    slowEntered.set_value();
    slowRelease.wait();
  });
  slowEntered.get_future().wait();
  // A second worker serves another timer while the first is busy.
  auto fast = queue.Create(0, 0, [&] {
    worker.set_value(std::this_thread::get_id());
    fastRan.set_value();
  });
  fastRan.get_future().wait();
  EXPECT_NE(worker.get_future().get(), std::this_thread::get_id());
  // Delete waits for a running callback, so the slow one must be released first or the next line
  // would hang.
  releaseSlow.set_value();
  EXPECT_TRUE(queue.Delete(slow));
  EXPECT_TRUE(queue.Delete(fast));
}

TEST(TimerQueue, DestructorWaitsForRunningCallbacks) {
  std::atomic<bool> finished{false};
  std::atomic<bool> first{true};
  std::promise<void> entered;
  {
    platform::TimerQueue queue;
    queue.Create(0, 5, [&] {
      if (first.exchange(false)) entered.set_value();
      std::this_thread::sleep_for(10ms);
      finished = true;
    });
    entered.get_future().wait();
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
