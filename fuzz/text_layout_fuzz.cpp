// Text of any bytes laid out into any width: every line lies inside the text, in order, never overlapping,
// and no line but one made of a single character is wider than the width.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libs/2dengine/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const float width = static_cast<float>(data[0]) - 16;  // zero or less: line feeds only
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto advance = [](char32_t c) { return static_cast<float>(c % 23); };
  const auto lines = vx2d::WrapText(text, width, advance);
  if (lines.empty()) std::abort();
  std::size_t previousEnd = 0;
  for (const vx2d::TextLine& line : lines) {
    if (line.begin > line.end || line.end > text.size() || line.begin < previousEnd) std::abort();
    int characters = 0;
    vx2d::ForEachCharacter(text.substr(line.begin, line.end - line.begin),
                           [&](std::size_t, std::size_t, char32_t) {
                             ++characters;
                             return true;
                           });
    if (width > 0 && line.width > width && characters > 1) std::abort();
    previousEnd = line.end;
  }
  return 0;
}
