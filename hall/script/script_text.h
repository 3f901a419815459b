// The text operations of the script table on UTF-16 text, so that a Chinese character counts as one unit and
// is never cut into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace script_text {

// The units from `first` to `last` (counted from 1): a `last` below the length keeps that many units, then a
// `first` below the length drops the `first` - 1 before it (a `first` below 1 drops everything).
std::u16string Sub(std::u16string_view text, std::int32_t first, std::int32_t last);

// Every occurrence of `word` replaced by as many '*' as it has units, again and again until it no longer
// occurs (so overlapping occurrences are masked too). An empty word or one of '*' only changes nothing.
std::u16string Mask(std::u16string_view text, std::u16string_view word);

}  // namespace script_text
