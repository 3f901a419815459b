#include "platform/frame_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::FrameClock;

TEST(FrameClock, TicksOnAFixedGrid) {
  const FrameClock::Clock::time_point start{};
  FrameClock clock(40ms, start);
  EXPECT_TRUE(clock.TickDue(start));
  EXPECT_TRUE(clock.ConsumeTick(start));
  EXPECT_FALSE(clock.ConsumeTick(start + 1ms));
  EXPECT_EQ(clock.TimeUntilTick(start + 1ms), 39ms);
  EXPECT_EQ(clock.WaitMilliseconds(start + 1ms + 500us), 39);  // rounded up, never early
  // Late by 7 ms: the following tick stays on the grid, no drift.
  EXPECT_TRUE(clock.ConsumeTick(start + 47ms));
  EXPECT_EQ(clock.NextTick(), start + 80ms);
}

TEST(FrameClock, OneLateTickAfterAStall) {
  const FrameClock::Clock::time_point start{};
  FrameClock clock(40ms, start);
  ASSERT_TRUE(clock.ConsumeTick(start));
  // Stalled for ten periods: one tick is due, then the clock waits for the next grid point.
  auto late = start + 415ms;
  EXPECT_TRUE(clock.ConsumeTick(late));
  EXPECT_FALSE(clock.ConsumeTick(late));
  EXPECT_EQ(clock.NextTick(), start + 440ms);
  EXPECT_EQ(clock.TimeUntilTick(late), 25ms);
  // Exactly on a grid point: that tick is taken and the next is a whole period away.
  EXPECT_TRUE(clock.ConsumeTick(start + 480ms));
  EXPECT_EQ(clock.NextTick(), start + 520ms);
}

}  // namespace
