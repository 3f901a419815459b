// Line breaking for text drawn in a width: lines end at line feeds and where the next character would pass
// the width, at the last place a line may break. Latin words stay whole (a word wider than the line is cut
// between characters); Chinese, Japanese and Korean text may break between any two characters, except
// before closing punctuation (，。、！？ ...) and after opening punctuation (（《“ ...). Knows nothing of
// fonts: the caller gives each character's advance.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vx2d {

enum class TextAlign { kLeft = 0, kCenter = 1, kRight = 2 };

// Bytes [begin, end) of the text, without the line feed or the spaces where it broke, and their width.
struct TextLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  float width = 0;
  bool operator==(const TextLine&) const = default;
};

struct TextExtent {
  float width = 0;
  float height = 0;
  int lines = 0;
};

// Calls visit(begin, end, character) for each UTF-8 character, until it returns false. A byte that starts
// no valid character is U+FFFD on its own.
void ForEachCharacter(std::string_view utf8,
                      const std::function<bool(std::size_t, std::size_t, char32_t)>& visit);

// Whether a line may break between the two characters.
bool BreakAllowed(char32_t before, char32_t after);

// The lines of the text; `width` 0 or less breaks at line feeds only. An empty text has one empty line.
std::vector<TextLine> WrapText(std::string_view utf8, float width,
                               const std::function<float(char32_t)>& advance);

// The left edge of a line of `lineWidth` aligned in a box from x that is `boxWidth` wide.
float AlignedX(TextAlign align, float x, float boxWidth, float lineWidth);

}  // namespace vx2d
