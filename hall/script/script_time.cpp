#include "hall/script/script_time.h"

#include <cstdint>
#include <ctime>

namespace script_time {

namespace {

enum Field { kYear, kMonth, kDayOfWeek, kDay, kHour, kMinute, kSecond, kMilliseconds };

// Far beyond any date a script means, and inside what mktime handles on every system.
constexpr std::int32_t kLastYear = 100000;

}  // namespace

std::int64_t PointOf(const DateFields& date) {
  if (date[kYear] < 1900 || date[kYear] > kLastYear) return 0;
  if (date[kMonth] == INT32_MIN) return 0;  // the month before it has no int
  std::tm fields{};
  fields.tm_year = date[kYear] - 1900;
  fields.tm_mon = date[kMonth] - 1;
  fields.tm_mday = date[kDay];
  fields.tm_hour = date[kHour];
  fields.tm_min = date[kMinute];
  fields.tm_sec = date[kSecond];
  fields.tm_isdst = -1;  // the system decides daylight saving
  const std::time_t point = std::mktime(&fields);
  // Months, days and times beyond their ranges carry into the year, which must stay in range as well.
  const std::int64_t year = std::int64_t{fields.tm_year} + 1900;
  if (point == static_cast<std::time_t>(-1) || year < 1900 || year > kLastYear) return 0;
  return static_cast<std::int64_t>(point);
}

DateFields DateOf(std::int64_t point) {
  std::tm fields{};
  const auto time = static_cast<std::time_t>(point);
  if (localtime_r(&time, &fields) == nullptr) {
    const std::time_t epoch = 0;
    localtime_r(&epoch, &fields);
  }
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_wday, fields.tm_mday,
          fields.tm_hour,        fields.tm_min,     fields.tm_sec,  0};
}

Difference Split(std::int64_t point1, std::int64_t point2) {
  const std::int64_t d = point1 - point2;
  Difference parts{};
  parts.order = d > 0 ? 1 : d < 0 ? 2 : 0;
  parts.days = d / 86400;
  parts.hours = d / 3600 - 24 * parts.days;
  parts.minutes = d / 60 - 60 * (d / 3600);
  parts.seconds = d - 60 * (d / 60);
  parts.total = static_cast<std::int32_t>(static_cast<std::uint32_t>(d));
  return parts;
}

}  // namespace script_time
