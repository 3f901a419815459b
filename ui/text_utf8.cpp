/*
 * Converts text between UTF-16 and UTF-8 one code point at a time; each unit or byte that cannot
 * be decoded becomes its own U+FFFD, so broken input loses content but does not stop the
 * conversion.
 */
#include "ui/text_utf8.h"

#include <glib.h>

namespace ui {

std::string ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    char buffer[6];
    const int length = g_unichar_to_utf8(static_cast<gunichar>(code), buffer);
    // GLib writes no terminator, so the returned length bounds the copy.
    result.append(buffer, static_cast<std::size_t>(length));
  }
  return result;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  const char* position = text.data();
  const char* end = text.data() + text.size();
  while (position < end) {
    if (*position == '\0') {  // the validator stops at a zero byte; text may carry them
      result.push_back(u'\0');
      ++position;
      continue;
    }
    const gunichar code = g_utf8_get_char_validated(position, end - position);
    if (code == static_cast<gunichar>(-1) || code == static_cast<gunichar>(-2)) {
      result.push_back(u'\uFFFD');
      // Steps one byte only, so decoding resumes at the next valid lead byte; E2 82 cut off at the
      // end gives two U+FFFD.
      ++position;
      continue;
    }
    if (code >= 0x10000) {
      result.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(code));
    }
    position = g_utf8_next_char(position);
  }
  return result;
}

}  // namespace ui
