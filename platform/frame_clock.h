// The 40 ms frame clock of the hall's main loop: deadlines on a fixed monotonic grid, so the frame rate never
// drifts, and after a stall exactly one late tick is due (as with an auto-reset periodic timer), never a
// burst of catch-up ticks.
#pragma once

#include <chrono>

namespace platform {

class FrameClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFramePeriod = std::chrono::milliseconds(40);

  // The first tick is due at `start`.
  explicit FrameClock(Clock::duration period = kFramePeriod, Clock::time_point start = Clock::now())
      : period_(period), start_(start), next_(start) {}

  bool TickDue(Clock::time_point now = Clock::now()) const { return now >= next_; }

  // Zero when a tick is due.
  Clock::duration TimeUntilTick(Clock::time_point now = Clock::now()) const {
    return TickDue(now) ? Clock::duration::zero() : next_ - now;
  }

  // Whole milliseconds to wait for the next tick, rounded up so that a wait never ends before the tick.
  int WaitMilliseconds(Clock::time_point now = Clock::now()) const {
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(TimeUntilTick(now)).count());
  }

  // Takes the due tick: false when none was due. The next tick is the first grid point after `now`.
  bool ConsumeTick(Clock::time_point now = Clock::now()) {
    if (!TickDue(now)) return false;
    next_ = start_ + ((now - start_) / period_ + 1) * period_;
    return true;
  }

  Clock::time_point NextTick() const { return next_; }

 private:
  Clock::duration period_;
  Clock::time_point start_;
  Clock::time_point next_;
};

}  // namespace platform
