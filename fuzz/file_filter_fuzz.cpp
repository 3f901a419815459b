// Script-supplied file-dialog filters and texts crossing into the toolkit: any UTF-16 text parses into
// well-formed filters, and the UTF-8 boundary loses nothing of valid text and never emits invalid UTF-8.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "ui/file_dialog.h"

namespace {

bool HasSeparator(std::u16string_view text, std::u16string_view separators) {
  return text.find_first_of(separators) != std::u16string_view::npos;
}

// The text with every unpaired surrogate replaced, as the conversion does.
std::u16string Repaired(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      text[i] = 0xFFFD;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

  for (const ui::FileFilter& filter : ui::ParseFileFilter(text)) {
    if (filter.patterns.empty() || HasSeparator(filter.name, std::u16string_view(u"|\0", 2))) std::abort();
    for (const std::u16string& pattern : filter.patterns) {
      if (pattern.empty() || HasSeparator(pattern, std::u16string_view(u"|;\0", 3))) std::abort();
    }
  }

  const std::string utf8 = platform::WideToUtf8(text);
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr) &&
      utf8.find('\0') == std::string::npos) {
    std::abort();
  }
  if (platform::Utf8ToWide(utf8) != Repaired(text)) std::abort();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string again = platform::WideToUtf8(platform::Utf8ToWide(bytes));
  if (!g_utf8_validate(again.data(), static_cast<gssize>(again.size()), nullptr) &&
      again.find('\0') == std::string::npos) {
    std::abort();
  }
  return 0;
}
