// Calendar arithmetic of the script table on date records (year, month, day of the week, day, hour, minute,
// second, milliseconds) in local time. Points in time are whole seconds since the 1970 epoch.
#pragma once

#include <array>
#include <cstdint>

namespace script_time {

// The eight fields in the order of a script's date table.
using DateFields = std::array<std::int32_t, 8>;

// The local point in time of the date; 0 for a year below 1900 or a date the calendar cannot represent. The
// day of the week and the milliseconds are ignored.
std::int64_t PointOf(const DateFields& date);
// The local date of a point, milliseconds 0; the epoch's date when the point cannot be represented.
DateFields DateOf(std::int64_t point);

struct Difference {
  std::int32_t order;  // 1 later, 2 earlier, 0 equal
  std::int64_t days, hours, minutes, seconds;
  std::int32_t total;  // the difference in seconds reduced to 32 bits
};
// The parts of later - earlier, each truncated toward zero (all zero or negative for a negative difference).
Difference Split(std::int64_t point1, std::int64_t point2);

}  // namespace script_time
