/*
 * Turns the options text into a TaskOptions and works out the wait before each retry. The parser
 * starts from the defaults, cuts the text at each ';', and overwrites one field per pair, so a
 * later pair wins over an earlier one of the same name. One bad pair refuses the whole text.
 */
#include "libs/httpkernel/task_options.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace httpkernel {

namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "2x"; from_chars itself reports empty text
  // and numbers beyond 64 bits as errors.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool Apply(TaskOptions& options, std::string_view name, std::int64_t value) {
  // Larger values are cut to 2^30 (1073741824) so that they fit an int.
  auto toInt = [value] { return static_cast<int>(std::min<std::int64_t>(value, 1 << 30)); };
  if (name == "retries") {
    options.retries = toInt();
  } else if (name == "backoff_ms") {
    options.backoffMs = toInt();
  } else if (name == "max_backoff_ms") {
    options.maxBackoffMs = toInt();
  } else if (name == "connect_timeout_ms") {
    options.connectTimeoutMs = toInt();
  } else if (name == "low_speed_bytes") {
    options.lowSpeedBytes = static_cast<long>(value);
  } else if (name == "low_speed_seconds") {
    options.lowSpeedSeconds = static_cast<long>(value);
  } else if (name == "free_bytes") {
    options.freeBytes = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<TaskOptions> ParseTaskOptions(std::string_view text) {
  TaskOptions options;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    const std::string_view pair = Trim(text.substr(0, end));
    // Without a ';' `end` is the text's size, and the min keeps the cut inside it. For "a=1;b=2"
    // the first round removes 4 characters, the second the remaining 3.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::optional<std::int64_t> value = ParseCount(Trim(pair.substr(equals + 1)));
    if (!value || !Apply(options, Trim(pair.substr(0, equals)), *value)) return std::nullopt;
  }
  return options;
}

int RetryDelayMs(const TaskOptions& options, int retry, double jitter) {
  double delay = options.backoffMs;
  // Stops at the ceiling, so a large `retry` costs few rounds. With the defaults, retry 5 doubles
  // 1000 to 32000, cut to 30000 below.
  for (int i = 0; i < retry && delay < options.maxBackoffMs; ++i) delay *= 2;
  delay = std::min<double>(delay, options.maxBackoffMs);
  // Jitter is applied after the ceiling, so 30000 can become up to 45000. Even a ceiling of 2^30
  // times 1.5 still fits an int.
  return static_cast<int>(delay * (0.5 + std::clamp(jitter, 0.0, 1.0)));
}

}  // namespace httpkernel
