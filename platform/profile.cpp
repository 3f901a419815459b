/*
 * Each call loads the whole file, finds or changes one entry and, for a write, puts the whole file
 * back; nothing is kept between calls. Decode strips a leading mark and notes the encoding,
 * ProfileText works on the 8-bit text that is left, and Encode followed by ReplaceFile reverses
 * the path. Find and Set share FindEntry, so a write changes the same entry that a read would
 * return. The 8-bit and wide calls differ in how names and values are converted on the way in and
 * out. The capacity is applied last, to defaults as well as to values from the file.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <system_error>
#include <type_traits>

#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// The range takes in tab, line feed, vertical tab, form feed and carriage return; 0x1A is the old
// DOS end-of-file character. Bytes from 0x80 up fail every test whether char is signed or not, so
// trimming leaves multi-byte characters whole.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

// The result is a view into the caller's storage, so that storage must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote from serving as both ends. One pair comes off at most, and
  // blanks inside it stay: "'  quoted  '" keeps its four spaces.
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A section header's name: the text between '[' and the last ']', trimmed.
std::optional<std::string_view> SectionName(std::string_view content) {
  std::string_view line = Trim(content);
  if (line.empty() || line.front() != '[') return std::nullopt;
  // Searching from the end lets a name hold ']' and ignores what follows the last one: "[a]b] x"
  // is named "a]b". A line with '[' but no ']' is no header and is treated as an ordinary line.
  std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

enum class Encoding { Ansi, Utf8, Utf16 };

struct FileText {
  Encoding encoding = Encoding::Ansi;
  std::string text;  // ANSI bytes, or UTF-8
};

bool ReadBytes(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The mark is not part of the text returned; it lives on only as the encoding, from which Encode
// writes it again.
FileText Decode(std::string&& bytes) {
  std::string_view view(bytes);
  if (view.starts_with(kUtf16Mark)) {
    // Dividing by two drops an odd last byte: 7 bytes are the mark and two whole units.
    std::u16string wide((bytes.size() - kUtf16Mark.size()) / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      // Going through unsigned char stops bytes from 0x80 up from being sign-extended into the
      // other half. The bytes 2D 4E become 0x4E2D.
      auto low = static_cast<unsigned char>(bytes[2 + 2 * i]);
      auto high = static_cast<unsigned char>(bytes[3 + 2 * i]);
      wide[i] = static_cast<char16_t>(low | (high << 8));
    }
    return {Encoding::Utf16, WideToUtf8(wide)};
  }
  if (view.starts_with(kUtf8Mark)) return {Encoding::Utf8, bytes.substr(kUtf8Mark.size())};
  return {Encoding::Ansi, std::move(bytes)};
}

std::string Encode(const FileText& file) {
  switch (file.encoding) {
    case Encoding::Ansi:
      return file.text;
    case Encoding::Utf8:
      return std::string(kUtf8Mark) + file.text;
    case Encoding::Utf16: {
      std::string bytes(kUtf16Mark);
      // Low byte first, the order in which Decode joins them.
      for (char16_t unit : Utf8ToWide(file.text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
      return bytes;
    }
  }
  return file.text;
}

// Nothing means the file could not be opened or read. Reads then fall back to the default, while a
// write of an existing file gives up instead of replacing its contents with a single key.
std::optional<FileText> Load(const fs::path& file) {
  std::string bytes;
  if (!ReadBytes(file, bytes)) return std::nullopt;
  return Decode(std::move(bytes));
}

// Writes beside the file and renames over it, keeping the file's permissions.
bool ReplaceFile(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  fs::path target = file;
  // A rename over a link would replace the link itself, so the file it points to becomes the
  // target. A link that leads nowhere makes canonical fail, and the write with it.
  if (fs::is_symlink(fs::symlink_status(file, error))) {
    target = fs::canonical(file, error);
    if (error) return false;
  }
  // The temporary shares the target's folder because rename cannot cross file systems. mkostemp
  // fills in the X's in place, so after it the string holds the real name.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat existing {};
  // mkostemp creates the file for its owner only, so the mode is set explicitly: the old file's
  // bits, or 0644 for a new file. fchmod is not subject to the umask.
  mode_t mode = stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
  bool written = fchmod(descriptor, mode) == 0;
  // A write may take only part of the bytes, so `done` moves on by what was taken. An interrupted
  // call is tried again; a count of zero is a failure, which keeps the loop from running forever.
  for (std::size_t done = 0; written && done < bytes.size();) {
    ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // contents.
  written = written && fdatasync(descriptor) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  written = close(descriptor) == 0 && written;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Windows drops the trailing blanks of a default value.
template <typename Char>
std::basic_string<Char> DefaultValue(std::basic_string_view<Char> value) {
  // The default ends at its first NUL, as a C string would; without one, find returns npos and
  // substr keeps it all.
  value = value.substr(0, value.find(Char(0)));
  auto isBlank = [](Char c) {
    // The bound is checked before narrowing, since a wide unit such as 0x0120 would become 0x20
    // and pass for a space.
    return static_cast<std::make_unsigned_t<Char>>(c) < 0x80 && IsBlank(static_cast<char>(c));
  };
  while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
  return std::basic_string<Char>(value);
}

// The capacity counts a terminator, as for a C buffer: 4 leaves room for 3 bytes, and of two
// double-byte characters only the first is kept. A capacity of 1 gives an empty string, as does
// zero or less.
std::string LimitAnsi(std::string value, int capacity) {
  if (capacity <= 0) return {};
  value.resize(AnsiPrefixLength(value, static_cast<std::size_t>(capacity) - 1));
  return value;
}

// With the units D83D DE00 and a capacity of 2 the limit is 1, which would keep a lone D83D; it
// drops to 0 and the result is empty.
std::u16string LimitWide(std::u16string value, int capacity) {
  if (capacity <= 0) return {};
  std::size_t limit = static_cast<std::size_t>(capacity) - 1;
  if (value.size() > limit) {
    // Never keep half of a surrogate pair.
    if (limit > 0 && value[limit - 1] >= 0xD800 && value[limit - 1] <= 0xDBFF) --limit;
    value.resize(limit);
  }
  return value;
}

// The value in the file's own encoding for 8-bit (ANSI) names, or nothing.
std::optional<std::string> FindAnsi(const FileText& file, std::string_view section, std::string_view key) {
  // Names are converted to the file's encoding and the value back from it. Find returns a view
  // into this local `text`, so the value is copied or converted into a string of its own before
  // returning.
  ProfileText text(file.text, file.encoding != Encoding::Ansi);
  std::optional<std::string_view> value = file.encoding == Encoding::Ansi
                                              ? text.Find(section, key)
                                              : text.Find(AnsiToUtf8(section), AnsiToUtf8(key));
  if (!value) return std::nullopt;
  return file.encoding == Encoding::Ansi ? std::string(*value) : Utf8ToAnsi(*value);
}

std::optional<std::u16string> FindWide(const FileText& file, std::u16string_view section,
                                       std::u16string_view key) {
  ProfileText text(file.text, file.encoding != Encoding::Ansi);
  if (file.encoding == Encoding::Ansi) {
    std::optional<std::string_view> value = text.Find(WideToAnsi(section), WideToAnsi(key));
    if (!value) return std::nullopt;
    return AnsiToWide(*value);
  }
  std::optional<std::string_view> value = text.Find(WideToUtf8(section), WideToUtf8(key));
  if (!value) return std::nullopt;
  return Utf8ToWide(*value);
}

}  // namespace

// Offsets into the text, valid until the next edit of it.
struct ProfileText::Line {
  std::size_t start;       // first byte
  std::size_t contentEnd;  // before "\r\n" or "\n"
  std::size_t next;        // first byte of the next line
};

// Set overwrites the raw range from valueStart to the line's contentEnd, quotes included, while
// Find hands out `value`.
struct ProfileText::Entry {
  Line line;
  std::size_t valueStart;  // first byte after '=' and its blanks
  std::string_view value;  // trimmed and unquoted
};

namespace {

// Calls visit(line) for each line of `text` until it returns false.
template <typename Visit>
void ForEachLine(const std::string& text, Visit visit) {
  // "a\r\nb" is visited as (0, 1, 3) and then (3, 4, 4). Empty text has no lines, and a final
  // newline does not start another one.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
    std::size_t contentEnd = newline == std::string::npos ? text.size() : newline;
    if (contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
    if (!visit(start, contentEnd, next)) return;
    start = next;
  }
}

}  // namespace

bool ProfileText::NamesEqual(std::string_view a, std::string_view b) const {
  // In an ANSI code page the second byte of a character can equal an ASCII letter, so folding byte
  // by byte is not possible there. In UTF-8 every byte of a longer character is 0x80 or above, so
  // only ASCII letters are folded and equal names have equal lengths.
  if (!utf8_) return AnsiEqualsNoCase(a, b);
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<ProfileText::Entry> ProfileText::FindEntry(std::string_view section,
                                                         std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  // Lines ahead of the first matching header are passed over, even when the section asked for is
  // empty. The next header of whatever name moves the state to After and ends the scan, so a
  // repeated section is not searched.
  enum { Before, Inside, After } state = Before;
  std::optional<Entry> found;
  ForEachLine(text_, [&](std::size_t start, std::size_t contentEnd, std::size_t next) {
    std::string_view content(text_.data() + start, contentEnd - start);
    if (std::optional<std::string_view> name = SectionName(content)) {
      if (state == Inside) state = After;
      if (state == Before && NamesEqual(*name, section)) state = Inside;
      return state != After;
    }
    if (state != Inside) return true;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". Semicolons get no
    // special treatment: in "A = 1 ; x" the value is "1 ; x".
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || !NamesEqual(Trim(content.substr(0, equals)), key)) return true;
    std::size_t valueStart = start + equals + 1;
    while (valueStart < contentEnd && IsBlank(text_[valueStart])) ++valueStart;
    std::string_view raw(text_.data() + valueStart, contentEnd - valueStart);
    found = Entry{{start, contentEnd, next}, valueStart, Unquote(TrimEnd(raw))};
    return false;
  });
  return found;
}

// The view points into text_ and is invalid after the next Set. An empty key is turned away
// because a line such as "=v" would match it.
std::optional<std::string_view> ProfileText::Find(std::string_view section, std::string_view key) const {
  if (Trim(key).empty()) return std::nullopt;
  std::optional<Entry> entry = FindEntry(section, key);
  if (!entry) return std::nullopt;
  return entry->value;
}

bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // A line break in a name or value would write further lines, possibly a header. The explicit
  // length 3 is needed for the NUL to be part of the set.
  auto unsafe = [](std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
  };
  // A key holding '=' would be split at the wrong place when read back, and a line starting with
  // '[' could be taken for a header.
  if (section.empty() || key.empty() || unsafe(section) || unsafe(key) || unsafe(value) ||
      key.find('=') != key.npos || key.front() == '[') {
    return false;
  }
  if (std::optional<Entry> entry = FindEntry(section, key)) {
    // Blanks around '=' stay and everything after them up to the line end goes: "A = 1 ; x  " set
    // to 2 becomes "A = 2".
    text_.replace(entry->valueStart, entry->line.contentEnd - entry->valueStart, value);
    return true;
  }

  // The first line end in the text decides the style of added lines; text without one gets "\r\n".
  std::size_t firstNewline = text_.find('\n');
  std::string lineEnd =
      firstNewline != std::string::npos && (firstNewline == 0 || text_[firstNewline - 1] != '\r') ? "\n"
                                                                                                  : "\r\n";
  std::string keyLine = std::string(key) + "=" + std::string(value) + lineEnd;

  // The end of the last non-blank line of the first matching section, if there is such a section.
  std::optional<Line> last;
  enum { Before, Inside, After } state = Before;
  ForEachLine(text_, [&](std::size_t start, std::size_t contentEnd, std::size_t next) {
    std::string_view content(text_.data() + start, contentEnd - start);
    if (std::optional<std::string_view> name = SectionName(content)) {
      if (state == Inside) state = After;
      if (state == Before && NamesEqual(*name, section)) state = Inside;
    }
    // The header itself counts as a non-blank line, so an empty section also has a place to
    // insert. Blank lines before the next header stay below the new key.
    if (state == Inside && !Trim(content).empty()) last = Line{start, contentEnd, next};
    return state != After;
  });
  if (last) {
    // A last line without '\n' must be ended first, or the new key would run on from it.
    bool endsLine = text_[last->next - 1] == '\n';
    text_.insert(last->next, endsLine ? keyLine : lineEnd + keyLine);
    return true;
  }
  if (!text_.empty() && text_.back() != '\n') text_ += lineEnd;
  text_ += "[" + std::string(section) + "]" + lineEnd + keyLine;
  return true;
}

std::string ProfileReadString(const fs::path& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue, int capacity) {
  std::optional<FileText> text = Load(file);
  std::optional<std::string> value = text ? FindAnsi(*text, section, key) : std::nullopt;
  // A key that is present but empty gives an empty string, not the default.
  return LimitAnsi(value ? std::move(*value) : DefaultValue(defaultValue), capacity);
}

int ProfileReadInt(const fs::path& file, std::string_view section, std::string_view key, int defaultValue) {
  std::optional<FileText> text = Load(file);
  std::optional<std::string> value = text ? FindAnsi(*text, section, key) : std::nullopt;
  // Unlike the string read, an empty value counts as missing here.
  if (!value || value->empty()) return defaultValue;
  return ParseDecimal(*value);
}

bool ProfileWriteString(const fs::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::error_code error;
  // A missing file starts as empty ANSI text, so it is created without a mark.
  FileText content;
  if (fs::exists(file, error)) {
    // A read-only file stays as it is, although replacing it would only need the folder to be writable.
    if (access(file.c_str(), W_OK) != 0) return false;
    std::optional<FileText> loaded = Load(file);
    if (!loaded) return false;
    content = std::move(*loaded);
  }
  // Text from a UTF-16 file is held as UTF-8 too, so names and value are converted for both. The
  // encoding stays in `content`, which gets the edited text back before Encode.
  bool utf8 = content.encoding != Encoding::Ansi;
  ProfileText text(std::move(content.text), utf8);
  bool set = utf8 ? text.Set(AnsiToUtf8(section), AnsiToUtf8(key), AnsiToUtf8(value))
                  : text.Set(section, key, value);
  if (!set) return false;
  content.text = text.text();
  return ReplaceFile(file, Encode(content));
}

std::u16string ProfileReadString(const fs::path& file, std::u16string_view section, std::u16string_view key,
                                 std::u16string_view defaultValue, int capacity) {
  std::optional<FileText> text = Load(file);
  std::optional<std::u16string> value = text ? FindWide(*text, section, key) : std::nullopt;
  return LimitWide(value ? std::move(*value) : DefaultValue(defaultValue), capacity);
}

int ProfileReadInt(const fs::path& file, std::u16string_view section, std::u16string_view key,
                   int defaultValue) {
  std::optional<FileText> text = Load(file);
  std::optional<std::u16string> value = text ? FindWide(*text, section, key) : std::nullopt;
  // The same rule for empty values as in the 8-bit read; the number is parsed from UTF-8, where
  // digits and sign are plain ASCII.
  if (!value || value->empty()) return defaultValue;
  return ParseDecimal(WideToUtf8(*value));
}

}  // namespace platform

std::u16string ReadSetting(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                           std::u16string_view defaultValue, int capacity) {
  // The name is resolved first, so the lookup works on a full path like the other reads.
  return platform::ProfileReadString(platform::ResolveWide(file), section, key, defaultValue, capacity);
}
