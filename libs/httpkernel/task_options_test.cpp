/*
 * Checks the options parser and the retry delay with tables of cases, without any network or
 * clock.
 */
#include "libs/httpkernel/task_options.h"

#include <gtest/gtest.h>

namespace httpkernel {
namespace {

TEST(TaskOptionsTest, ParsesPairsAndRefusesWhatItDoesNotKnow) {
  struct Case {
    const char* text;
    bool accepted;
    int retries;
    long lowSpeedSeconds;
    std::optional<std::int64_t> freeBytes;
  };
  // Rows expecting 5 retries and 30 seconds show that names left out keep their defaults.
  // "free_bytes=0" must give a present 0, not an absent value. In refused rows the last three
  // columns are not compared.
  const Case cases[] = {
      {"", true, 5, 30, std::nullopt},
      {" ; ;", true, 5, 30, std::nullopt},
      {"retries=0", true, 0, 30, std::nullopt},
      {"retries = 2 ; low_speed_seconds=1;free_bytes=10", true, 2, 1, 10},
      {"free_bytes=0", true, 5, 30, 0},
      {"retries", false, 0, 0, std::nullopt},
      {"retries=-1", false, 0, 0, std::nullopt},
      {"retries=2x", false, 0, 0, std::nullopt},
      {"verify_peer=0", false, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TaskOptions> options = ParseTaskOptions(c.text);
    ASSERT_EQ(options.has_value(), c.accepted);
    // A refused text has no options to read, so the field checks are skipped.
    if (!options) continue;
    EXPECT_EQ(options->retries, c.retries);
    EXPECT_EQ(options->lowSpeedSeconds, c.lowSpeedSeconds);
    EXPECT_EQ(options->freeBytes, c.freeBytes);
  }
}

TEST(TaskOptionsTest, RetryDelayDoublesUpToItsCeilingAndSpreadsByJitter) {
  TaskOptions options;
  options.backoffMs = 100;
  options.maxBackoffMs = 1000;
  struct Case {
    int retry;
    double jitter;
    int delay;
  };
  // Jitter 0.5 gives a factor of exactly 1 and shows the bare doubling: retry 3 is 100 * 8 = 800,
  // retry 4 would be 1600 and is cut to 1000. Retry 2 with 0.999 gives 400 * 1.499 = 599.6,
  // truncated to 599. Jitter 7.0 is clamped to 1, hence 150.
  const Case cases[] = {{0, 0.5, 100},   {1, 0.5, 200}, {3, 0.5, 800},   {4, 0.5, 1000},
                        {40, 0.5, 1000}, {0, 0.0, 50},  {2, 0.999, 599}, {0, 7.0, 150}};
  for (const Case& c : cases) {
    EXPECT_EQ(RetryDelayMs(options, c.retry, c.jitter), c.delay) << c.retry << " " << c.jitter;
  }
}

}  // namespace
}  // namespace httpkernel
