#include "libs/2dengine/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vx2d::TextLine;

// Every character is 10 wide except spaces (5): widths in tests read as character counts.
float Advance(char32_t c) {
  return c == U' ' ? 5.0f : 10.0f;
}

std::vector<std::string> Lines(std::string_view text, float width) {
  std::vector<std::string> lines;
  for (const TextLine& line : vx2d::WrapText(text, width, Advance)) {
    lines.emplace_back(text.substr(line.begin, line.end - line.begin));
  }
  return lines;
}

TEST(TextLayoutTest, WrapsLatinAtSpacesChineseBetweenCharactersAndKeepsPunctuationWithItsText) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"hello world", 0, {"hello world"}},
      {"hello world", 60, {"hello", "world"}},
      {"hello   world", 60, {"hello", "world"}},  // the spaces where it broke start no line
      {"a\nb\r\nc", 0, {"a", "b", "c"}},
      {"line\n", 0, {"line", ""}},
      {"", 50, {""}},
      {"abcdefghij", 40, {"abcd", "efgh", "ij"}},  // a word wider than the line is cut
      {"你好世界大厅", 40, {"你好世界", "大厅"}},
      {"你好，世界。", 20, {"你", "好，", "世", "界。"}},  // no line starts with a closing mark
      {"他说了《大厅》", 40, {"他说了", "《大厅》"}},      // nor ends with an opening one
      {"进入room 12号", 80, {"进入room", "12号"}},
      {"房间ab", 30, {"房间", "ab"}},
      {"ab房间", 20, {"ab", "房间"}},
      {"ab房间", 30, {"ab房", "间"}},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(Lines(each.text, each.width), each.lines) << each.text << " in " << each.width;
  }
}

TEST(TextLayoutTest, LineWidthsLeaveOutTrailingSpacesAndAlignmentPlacesThem) {
  const auto lines = vx2d::WrapText("ab cd ef", 55, Advance);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].width, 45);  // "ab cd"
  EXPECT_EQ(lines[1].width, 20);
  EXPECT_EQ(vx2d::AlignedX(vx2d::TextAlign::kLeft, 7, 100, 20), 7);
  EXPECT_EQ(vx2d::AlignedX(vx2d::TextAlign::kCenter, 7, 100, 20), 47);
  EXPECT_EQ(vx2d::AlignedX(vx2d::TextAlign::kRight, 7, 100, 20), 87);
}

TEST(TextLayoutTest, MalformedBytesAreCharactersOfTheirOwn) {
  std::vector<char32_t> seen;
  vx2d::ForEachCharacter("a\xE4\xBD\xA0\xFF\xE4z", [&](std::size_t, std::size_t, char32_t c) {
    seen.push_back(c);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', U'你', 0xFFFD, 0xFFFD, U'z'}));
}

}  // namespace
