/*
 * Cuts and masks UTF-16 text for scripts, each function on its own copy, so the caller's text
 * stays untouched.
 */
#include "hall/script/script_text.h"

#include <algorithm>

namespace script_text {

std::u16string Sub(std::u16string_view text, std::int32_t first, std::int32_t last) {
  std::u16string wide(text);
  const auto length = static_cast<std::int64_t>(wide.size());
  if (last < length) wide.resize(static_cast<std::size_t>(std::max<std::int32_t>(last, 0)));
  // This compares with the length before the cut above: for "abcdef", 9, 3 the first is not below
  // 6, so the cut "abc" stays whole.
  if (first < length) {
    const std::size_t drop = first < 1 ? wide.size() : std::min<std::size_t>(first - 1, wide.size());
    wide.erase(0, drop);
  }
  return wide;
}

std::u16string Mask(std::u16string_view text, std::u16string_view word) {
  std::u16string masked(text);
  if (word.empty() || word.find_first_not_of(u'*') == std::u16string_view::npos) return masked;
  // Each pass turns at least one unit of the word into '*', so the loop ends.
  for (std::size_t at = masked.find(word); at != std::u16string::npos; at = masked.find(word)) {
    std::fill_n(masked.begin() + static_cast<std::ptrdiff_t>(at), word.size(), u'*');
  }
  return masked;
}

}  // namespace script_text
