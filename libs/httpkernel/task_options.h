// The settings of one download task: its retries, back-off and time-outs, read from the options text a
// caller may pass to HTTP_Task_Init ("name=value" pairs separated by ';'; empty for the defaults).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace httpkernel {

struct TaskOptions {
  int retries = 5;                        // further attempts after the first one fails
  int backoffMs = 1000;                   // delay before the first retry; doubled for each one after it
  int maxBackoffMs = 30000;               // ceiling of the delay
  int connectTimeoutMs = 15000;           // to connect (and finish a TLS handshake)
  long lowSpeedBytes = 256;               // a transfer slower than this many bytes per second ...
  long lowSpeedSeconds = 30;              // ... for this many seconds in a row has timed out
  std::optional<std::int64_t> freeBytes;  // stands in for the free space of the target's disk
};

// Nothing when a name is unknown or a value is not a non-negative decimal number.
std::optional<TaskOptions> ParseTaskOptions(std::string_view text);

// The delay before retry number `retry` (0 for the first): backoffMs * 2^retry up to the ceiling, spread by
// `jitter` in [0, 1) over half to one and a half times that, so that many clients do not retry in step.
int RetryDelayMs(const TaskOptions& options, int retry, double jitter);

}  // namespace httpkernel
