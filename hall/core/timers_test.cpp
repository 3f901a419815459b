/*
 * Checks the timer list of CVXApp, its keep-alive callback and the guard against a second running
 * instance. A timer is identified by its id and parameter together, and the tests compare the
 * whole list, including its order. The callback tests use real waiting and atomics, because the
 * callback runs while the test thread sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "hall/core/app.h"

namespace {

// A guard name of this test process, so that tests running side by side do not meet.
std::u16string ProcessName(const std::string& prefix) {
  // The process id sets the name apart from those of other test processes alive at the same time.
  const std::string name = prefix + std::to_string(getpid());
  return std::u16string(name.begin(), name.end());
}

using Timers = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(TimerServiceTest, StartingTheSameIdAndParameterTwiceKeepsOneTimer) {
  CVXApp app;
  app.StartTimer(7, 1000, 1);
  app.StartTimer(7, 1000, 1);
  app.StartTimer(7, 1000, 2);
  EXPECT_EQ(app.Timers(), (Timers{{7, 1}, {7, 2}}));
}

TEST(TimerServiceTest, KillWinTimerStopsEveryTimerOfItsParameter) {
  CVXApp app;
  app.StartTimer(7, 1000, 1);
  app.StartTimer(9, 1000, 2);
  app.StartTimer(8, 1000, 1);
  // The argument is the parameter, not the id: timers 7 and 8 share parameter 1 and both go.
  app.KillWinTimer(1);
  EXPECT_EQ(app.Timers(), (Timers{{9, 2}}));
  app.KillTimer(9, 3);
  EXPECT_EQ(app.Timers(), (Timers{{9, 2}})) << "KillTimer needs both id and parameter";
  app.KillTimer(9, 2);
  EXPECT_TRUE(app.Timers().empty());
}

TEST(TimerServiceTest, KillScriptTimersKeepsTheHallsOwnTwo) {
  CVXApp app;
  app.StartTimer(TIMER_RESERVED, 15000, TIMER_RESERVED);
  // Carries the keep-alive parameter under another id, so it must go with the script timers; a
  // match on the parameter alone would spare it.
  app.StartTimer(7, 1000, TIMER_KEEPALIVE);
  app.StartTimer(TIMER_KEEPALIVE, 15000, TIMER_KEEPALIVE);
  app.StartTimer(8, 1000, 2);
  app.KillScriptTimers();
  EXPECT_EQ(app.Timers(), (Timers{{TIMER_RESERVED, TIMER_RESERVED}, {TIMER_KEEPALIVE, TIMER_KEEPALIVE}}));
}

TEST(TimerServiceTest, OnlyTheKeepAliveTimerActs) {
  CVXApp app;
  std::atomic<int> keepAlives{0};
  app.keepAlive = [&keepAlives] { ++keepAlives; };
  app.StartTimer(TIMER_RESERVED, 5, TIMER_RESERVED);
  app.StartTimer(7, 5, TIMER_KEEPALIVE);
  // Twelve periods of 5 ms, ample time for a wrong callback to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(keepAlives.load(), 0) << "neither the reserved timer nor another id sends";
  app.StartTimer(TIMER_KEEPALIVE, 5, TIMER_KEEPALIVE);
  // The deadline ends the wait if no callback comes; normally the loop stops after the second one.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (keepAlives.load() < 2 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(keepAlives.load(), 2) << "periodic";
  // Must come before the test returns: `keepAlives` is declared after `app` and so destroyed
  // first, while the callback still refers to it.
  app.KillAllTimers();
  const int stopped = keepAlives.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(keepAlives.load(), stopped) << "no callback after the timer was deleted";
  EXPECT_TRUE(app.Timers().empty());
}

TEST(TimerServiceTest, KillingWaitsForARunningCallback) {
  CVXApp app;
  std::atomic<bool> inside{false}, finished{false};
  app.keepAlive = [&] {
    // Set before the long sleep, so the test thread calls KillTimer while the callback is still
    // running. Had KillTimer not waited, `finished` would still be false.
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  };
  app.StartTimer(TIMER_KEEPALIVE, 1, TIMER_KEEPALIVE);
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  app.KillTimer(TIMER_KEEPALIVE, TIMER_KEEPALIVE);
  EXPECT_TRUE(finished) << "the entry goes only after its callback returned";
}

TEST(InstanceGuardTest, ASecondInstanceSeesTheFirstUntilItReleases) {
  CVXApp first, second;
  const std::u16string name = ProcessName("guard-test-");
  first.instanceGuardName = second.instanceGuardName = name;
  // The first call also takes the guard for `first`, which is why the same question from `second`
  // is answered with true until the release.
  ASSERT_FALSE(first.IsAlreadyRunning());
  EXPECT_TRUE(second.IsAlreadyRunning());
  first.ReleaseInstanceGuard();
  EXPECT_FALSE(second.IsAlreadyRunning());
}

}  // namespace
