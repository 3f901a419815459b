/*
 * Splits UTF-8 text into lines fitted to a width and places a line in a box. WrapText first
 * decodes the text through ForEachCharacter into byte ranges, code points and advances, then takes
 * it paragraph by paragraph, asking BreakAllowed between neighbours where a line may end. The
 * lines it returns are byte offsets into the caller's text, and no state is kept between calls.
 */
#include "libs/2dengine/text_layout.h"

#include <algorithm>
#include <cmath>

namespace vx2d {
namespace {

// The ideographic space 0x3000 also lies in IsCjk's range, so BreakAllowed has to ask for spaces
// first.
bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000;
}

// Ideographs, kana, hangul, CJK punctuation and full-width forms: text that breaks between characters.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Characters a line may not start with.
bool IsClosing(char32_t c) {
  constexpr std::u32string_view kClosing =
      U"，。、！？；：）」』】》〉〕〗〙〛”’…—·％,.!?;:)]}%～ー々ぁぃぅぇぉっゃゅょァィゥェォッャュョ";
  return kClosing.find(c) != std::u32string_view::npos;
}

// Characters a line may not end with.
bool IsOpening(char32_t c) {
  constexpr std::u32string_view kOpening = U"（「『【《〈〔〖〘〚“‘([{￥$";
  return kOpening.find(c) != std::u32string_view::npos;
}

}  // namespace

void ForEachCharacter(std::string_view text,
                      const std::function<bool(std::size_t, std::size_t, char32_t)>& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // 0xC0, 0xC1 and 0xF5 up could only start overlong forms or values past 0x10FFFF; they get
    // length 0, as does a stray continuation byte.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    char32_t character = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      // Past the end of the text the byte reads as 0, which is no continuation byte, so a cut-off
      // sequence counts as malformed.
      const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      // Six bits a byte: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
      character = (character << 6) | (next & 0x3F);
    }
    if (length == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF) ||
        (length == 3 && character < 0x800) || (length == 4 && character < 0x10000)) {
      // Only the lead byte is consumed, so in "\xE4z" the z is still decoded.
      length = 1;
      character = 0xFFFD;
    }
    if (!visit(i, i + length, character)) return;
    i += length;
  }
}

bool BreakAllowed(char32_t before, char32_t after) {
  if (IsSpace(after)) return false;  // spaces hang at the end of the line they follow
  if (IsSpace(before)) return true;
  if (IsClosing(after) || IsOpening(before)) return false;
  return IsCjk(before) || IsCjk(after);
}

std::vector<TextLine> WrapText(std::string_view text, float width,
                               const std::function<float(char32_t)>& advance) {
  struct Character {
    std::size_t begin, end;
    char32_t code;
    float advance;
  };
  std::vector<Character> characters;
  ForEachCharacter(text, [&](std::size_t begin, std::size_t end, char32_t code) {
    const bool feed = code == U'\n' || code == U'\r';
    characters.push_back({begin, end, code, feed ? 0.0f : advance(code)});
    return true;
  });
  std::vector<TextLine> lines;
  // The line of characters [from, to), its trailing spaces left out.
  auto emit = [&](std::size_t from, std::size_t to) {
    TextLine line;
    // An empty text, or the empty line after a final line feed, has no character at `from`.
    line.begin = from < characters.size() ? characters[from].begin : text.size();
    float sum = 0, trimmed = 0;
    line.end = line.begin;
    for (std::size_t k = from; k < to; ++k) {
      sum += characters[k].advance;
      if (!IsSpace(characters[k].code)) {
        trimmed = sum;
        line.end = characters[k].end;
      }
    }
    line.width = trimmed;
    lines.push_back(line);
  };
  std::size_t paragraph = 0;
  while (true) {
    std::size_t stop = paragraph;
    while (stop < characters.size() && characters[stop].code != U'\n' && characters[stop].code != U'\r')
      ++stop;
    std::size_t i = paragraph;
    // The body runs at least once, so an empty paragraph still gives its empty line.
    do {
      float sum = 0;
      std::size_t lastBreak = i;
      std::size_t j = i;
      for (; j < stop; ++j) {
        // Noted before the width test, so that a break right before the overflowing character
        // counts. With "hello world" in 60, letters 10 and the space 5 wide, w would reach 65 and
        // the line is cut before it.
        if (j > i && BreakAllowed(characters[j - 1].code, characters[j].code)) lastBreak = j;
        // `j > i` keeps at least one character on a line however narrow the width; without it the
        // loop would not advance.
        if (width > 0 && j > i && !IsSpace(characters[j].code) && sum + characters[j].advance > width) break;
        sum += characters[j].advance;
      }
      if (j == stop) {
        emit(i, stop);
        break;
      }
      const std::size_t cut = lastBreak > i ? lastBreak : j;
      emit(i, cut);
      i = cut;
      while (i < stop && IsSpace(characters[i].code)) ++i;  // spaces where a line broke start no line
    } while (i < stop);
    if (stop >= characters.size()) break;
    // "\r\n" is one line end
    paragraph = stop + 1;
    if (characters[stop].code == U'\r' && paragraph < characters.size() &&
        characters[paragraph].code == U'\n')
      ++paragraph;
    // The text ended in a line feed: "line\n" has a second, empty line.
    if (paragraph >= characters.size()) {
      emit(paragraph, paragraph);
      break;
    }
  }
  return lines;
}

float AlignedX(TextAlign align, float x, float boxWidth, float lineWidth) {
  switch (align) {
    case TextAlign::kCenter:
      return std::floor(x + (boxWidth - lineWidth) / 2);
    case TextAlign::kRight:
      return x + boxWidth - lineWidth;
    case TextAlign::kLeft:
      break;
  }
  return x;
}

}  // namespace vx2d
