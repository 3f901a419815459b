// Settings (INI) files with the semantics of the Windows private-profile functions: section and key names
// compared without case and with surrounding blanks trimmed, values trimmed and freed of one pair of
// surrounding quotes, the first matching section and the first matching key in it win, a missing file,
// section or key reads as the default, values are cut to the caller's capacity minus one. A write replaces
// the value in place, or adds the key to its section or the section at the end, and keeps every other byte.
//
// Files are in the ANSI code page; like Windows, a file that starts with a UTF-16LE byte order mark is read
// and written as UTF-16, and one with a UTF-8 mark as UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text of one settings file, 8-bit (ANSI, or UTF-8 when `utf8` is set), as lookups and edits see it.
class ProfileText {
 public:
  explicit ProfileText(std::string text, bool utf8 = false) : text_(std::move(text)), utf8_(utf8) {}

  // The value of the key, trimmed and unquoted, or nothing when the section or key is missing.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // Sets the key; false when a name is empty or a name or the value holds a line break, a NUL, or the key
  // '='.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  const std::string& text() const { return text_; }
  bool utf8() const { return utf8_; }

 private:
  struct Line;
  struct Entry;
  std::optional<Entry> FindEntry(std::string_view section, std::string_view key) const;
  bool NamesEqual(std::string_view a, std::string_view b) const;

  std::string text_;
  bool utf8_;
};

// 8-bit reads and writes (the updater's). Names, default and value are ANSI text.
std::string ProfileReadString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue, int capacity);
int ProfileReadInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   int defaultValue);
// Creates the file when it is missing (not its folder); the file is replaced as a whole so that a crash
// never leaves it half written. False when the file cannot be read or written or the names are unusable.
bool ProfileWriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value);

// Wide reads (the hall's); the capacity counts UTF-16 units.
std::u16string ProfileReadString(const std::filesystem::path& file, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view defaultValue, int capacity);
int ProfileReadInt(const std::filesystem::path& file, std::u16string_view section, std::u16string_view key,
                   int defaultValue);

}  // namespace platform

// The hall's settings read: `file` is relative to the application folder.
std::u16string ReadSetting(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                           std::u16string_view defaultValue, int capacity);
