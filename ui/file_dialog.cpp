/*
 * Turns a Win32 filter text into named pattern lists and passes open and save requests to the
 * running back end. With no back end, both requests return nothing, just as a cancelled dialog
 * does.
 */
#include "ui/file_dialog.h"

#include "ui/backend.h"

namespace ui {
namespace {

// Keeps empty parts: "a||b" gives three, and an empty text gives one. The last part ends at the
// text's size, which moves the start past it and ends the loop.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::u16string Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::u16string_view text) {
  std::u16string normalised(text);
  for (char16_t& unit : normalised) {
    if (unit == u'\0') unit = u'|';
  }
  std::vector<std::u16string> parts;
  for (std::u16string& part : Split(normalised, u'|')) {
    // Blank parts go before pairing, so doubled or trailing separators cannot shift names onto
    // patterns.
    if (!Trimmed(part).empty()) parts.push_back(std::move(part));
  }
  std::vector<FileFilter> filters;
  // A lone last part (or a text of one part) is a pattern list without a name.
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const bool paired = i + 1 < parts.size();
    FileFilter filter;
    filter.name = Trimmed(parts[i]);
    for (const std::u16string& pattern : Split(paired ? parts[i + 1] : parts[i], u';')) {
      std::u16string trimmed = Trimmed(pattern);
      if (!trimmed.empty()) filter.patterns.push_back(std::move(trimmed));
    }
    // A pair such as "Text|;" yields no pattern and is dropped, so every filter returned has at
    // least one.
    if (!filter.patterns.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

std::optional<std::u16string> OpenFileDialog(const FileDialogOptions& options) {
  BackendImpl* backend = kit::backend();
  return backend ? backend->FileDialog(options, false) : std::nullopt;
}

std::optional<std::u16string> SaveFileDialog(const FileDialogOptions& options) {
  BackendImpl* backend = kit::backend();
  return backend ? backend->FileDialog(options, true) : std::nullopt;
}

}  // namespace ui
