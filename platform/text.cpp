/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page named by the build settings.
 * Conversions that involve the code page go through iconv, with a set of descriptors for each
 * thread, while UTF-8 against UTF-16 is computed here and needs no descriptor. Every iconv
 * direction supplies its own replacement bytes and a function telling how many input bytes a
 * rejected character takes, so one loop serves all four. ToNarrow and ToWide wrap the whole-text
 * conversions with the stop at NUL and the size limit.
 */
#include "platform/text.h"

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>

#include <iconv.h>

#include <vx/build_settings.h>

namespace {

// ToNarrow counts the terminator against this, so 255 bytes fit; ToWide does not, so 256 units
// fit.
constexpr std::size_t kLimitedBuffer = 256;
// Naming the byte order makes iconv use the memory layout of char16_t and write no byte order
// mark, so results can be copied straight into a u16string.
constexpr const char* kWideCode = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr char16_t kWideReplacement = u'\uFFFD';

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One iconv descriptor, opened on first use. iconv descriptors keep state, so each thread has its own.
class Converter {
 public:
  // Keeps the two name pointers without copying the names, so these must outlive the converter.
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (open_) iconv_close(descriptor_);
  }

  // Converts `input`; a rejected sequence of invalidLength(rest) bytes is replaced by `replacement`.
  // Returns false only when the descriptor cannot be opened.
  template <typename InvalidLength>
  bool Run(std::string_view input, std::string& output, std::string_view replacement,
           InvalidLength invalidLength) {
    if (!Open()) return false;
    // Puts the descriptor back in its initial state, so that nothing left from an earlier text
    // affects this one.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    output.clear();
    // Single-byte text doubles in size as UTF-16, so this guess often suffices; the 16 gives very
    // short input some room.
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
      // Worked out again on each round, because a resize may have moved the buffer.
      char* out = output.data() + used;
      std::size_t outLeft = output.size() - used;
      std::size_t result = iconv(descriptor_, &in, &inLeft, &out, &outLeft);
      // Updated before the result is looked at: iconv may have written part of the text before it
      // stopped.
      used = output.size() - outLeft;
      if (result != static_cast<std::size_t>(-1)) break;
      // Input already converted is behind `in`, so after the buffer grows the loop resumes where
      // iconv stopped.
      if (errno == E2BIG) {
        output.resize(output.size() * 2);
        continue;
      }
      // EILSEQ (invalid or unconvertible) or EINVAL (cut short at the end): replace and go on.
      std::size_t skip =
          errno == EINVAL ? inLeft : std::min(inLeft, invalidLength(std::string_view(in, inLeft)));
      // The replacement is copied without iconv's own bounds check, so room for it must exist
      // first.
      output.resize(std::max(output.size(), used + replacement.size() + 16));
      std::memcpy(output.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      in += skip;
      // The skip is at least one byte while input is left, so the loop ends.
      inLeft -= skip;
    }
    output.resize(used);
    return true;
  }

 private:
  bool Open() {
    // A failed open is remembered, so later calls on this thread return at once instead of trying
    // again.
    if (!open_ && !failed_) {
      descriptor_ = iconv_open(to_, from_);
      open_ = descriptor_ != reinterpret_cast<iconv_t>(-1);
      failed_ = !open_;
    }
    return open_;
  }

  const char* to_;
  const char* from_;
  iconv_t descriptor_{};
  bool open_ = false;
  bool failed_ = false;
};

struct Converters {
  Converter ansiToWide{kWideCode, vx::settings::kAnsiCodePage};
  Converter wideToAnsi{vx::settings::kAnsiCodePage, kWideCode};
  Converter ansiToUtf8{"UTF-8", vx::settings::kAnsiCodePage};
  Converter utf8ToAnsi{vx::settings::kAnsiCodePage, "UTF-8"};
};

// Built on a thread's first call and destroyed when that thread ends, so no lock is needed around
// iconv state.
Converters& ThreadConverters() {
  thread_local Converters converters;
  return converters;
}

// Only the rejected byte goes, and the next one is read afresh: 81 20 62 becomes U+FFFD, a space
// and "b".
std::size_t OneByte(std::string_view) {
  return 1;
}

// A rejected UTF-16 character: a whole surrogate pair or one unit.
std::size_t WideCharacterBytes(std::string_view rest) {
  if (rest.size() >= 4) {
    // Copied out because the byte view promises no alignment for char16_t.
    char16_t first, second;
    std::memcpy(&first, rest.data(), 2);
    std::memcpy(&second, rest.data() + 2, 2);
    if (IsHighSurrogate(first) && IsLowSurrogate(second)) return 4;
  }
  // May be more than is left; Run caps it.
  return 2;
}

// Length of the UTF-8 sequence at the front of `rest` when it is well formed, otherwise 1.
std::size_t Utf8SequenceLength(std::string_view rest, char32_t* decoded = nullptr) {
  // Plain char may be signed, which would break the range comparisons below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  // `rest` must not be empty.
  unsigned char lead = byte(0);
  std::size_t length;
  char32_t value;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    // A stray continuation byte, C0 or C1 (which could only encode values below 0x80), or F5 and
    // up (beyond 0x10FFFF).
    return 1;
  }
  if (rest.size() < length) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 1;
    // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Smallest value that needs each length, to refuse overlong forms: E0 80 AF decodes to 0x2F,
  // below 0x800.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || IsHighSurrogate(value) || IsLowSurrogate(value))
    return 1;
  // Left untouched on every failure, so the caller's preset value stands.
  if (decoded) *decoded = value;
  return length;
}

std::u16string BytesToWide(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

// Only a view: the wide text must outlive it.
std::string_view WideBytes(std::u16string_view wide) {
  return {reinterpret_cast<const char*>(wide.data()), wide.size() * 2};
}

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

namespace platform {

std::u16string AnsiToWide(std::string_view ansi) {
  std::string bytes;
  char16_t replacement = kWideReplacement;
  std::string_view replacementBytes(reinterpret_cast<const char*>(&replacement), 2);
  if (!ThreadConverters().ansiToWide.Run(ansi, bytes, replacementBytes, OneByte)) return {};
  return BytesToWide(bytes);
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string ansi;
  if (!ThreadConverters().wideToAnsi.Run(WideBytes(wide), ansi, "?", WideCharacterBytes)) return {};
  return ansi;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string utf8;
  if (!ThreadConverters().ansiToUtf8.Run(ansi, utf8, kUtf8Replacement, OneByte)) return {};
  return utf8;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string ansi;
  // Supplies the default second argument. A well-formed character the code page lacks is skipped
  // whole and gives one "?", while malformed input goes byte by byte.
  auto invalidLength = [](std::string_view rest) { return Utf8SequenceLength(rest); };
  if (!ThreadConverters().utf8ToAnsi.Run(utf8, ansi, "?", invalidLength)) return {};
  return ansi;
}

std::string WideToUtf8(std::u16string_view wide) {
  // One unit gives at most three bytes and a surrogate pair four, so `put` can write without a
  // bounds check.
  std::string utf8(wide.size() * 3, '\0');
  char* out = utf8.data();
  auto put = [&out](char32_t bits) { *out++ = static_cast<char>(bits); };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = wide[i];
    if (code < 0x80) {
      put(code);
      continue;
    }
    if (IsHighSurrogate(code) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the low
      // surrogate.
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      code = kWideReplacement;
    }
    if (code < 0x800) {
      put(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
    }
    // The last six bits, common to all multi-byte forms.
    put(0x80 | (code & 0x3F));
  }
  utf8.resize(static_cast<std::size_t>(out - utf8.data()));
  return utf8;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string wide;
  // Enough for any input: no byte yields more than one unit, and four bytes yield two.
  wide.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t code = kWideReplacement;
    std::size_t length = Utf8SequenceLength(utf8, &code);
    // Length 1 at a byte of 0x80 or more means a malformed byte, which becomes one U+FFFD of its
    // own.
    if (length == 1 && static_cast<unsigned char>(utf8[0]) >= 0x80) code = kWideReplacement;
    if (code >= 0x10000) {
      // The reverse of the pairing in WideToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower bits 0x200 give DE00.
      wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
    utf8.remove_prefix(length);
  }
  return wide;
}

bool IsAnsiLeadByte(unsigned char byte) {
  // A byte that iconv calls incomplete on its own starts a multi-byte character.
  static const std::array<bool, 256> leadBytes = [] {
    std::array<bool, 256> table{};
    iconv_t descriptor = iconv_open(kWideCode, vx::settings::kAnsiCodePage);
    // Without a converter no byte counts as a lead byte, and ANSI text is then walked byte by
    // byte.
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return table;
    for (int value = 0x80; value <= 0xFF; ++value) {
      char in[1] = {static_cast<char>(value)};
      char out[8];
      char* inPointer = in;
      char* outPointer = out;
      std::size_t inLeft = 1, outLeft = sizeof out;
      iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
      // errno means something only after a failure, so the result is tested first; EILSEQ marks a
      // byte that is invalid rather than incomplete.
      table[value] =
          iconv(descriptor, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) &&
          errno == EINVAL;
    }
    iconv_close(descriptor);
    return table;
  }();
  return leadBytes[byte];
}

// Walks from the start, because a trail byte may have the value of a lead byte and cannot be told
// apart by itself. With two-byte characters and a limit of 3, it steps to 2, finds 4 too far and
// returns 2.
std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t limit) {
  if (limit >= ansi.size()) return ansi.size();
  std::size_t position = 0;
  while (position < limit) {
    std::size_t next = position + (IsAnsiLeadByte(static_cast<unsigned char>(ansi[position])) ? 2 : 1);
    if (next > limit) break;
    position = next;
  }
  return position;
}

bool AnsiEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto left = static_cast<unsigned char>(a[i]);
    auto right = static_cast<unsigned char>(b[i]);
    if (lower(left) != lower(right)) return false;
    // Steps over the trail byte so that it never reaches the caseless comparison: 81 41 and 81 61
    // are different characters.
    if (IsAnsiLeadByte(left) && i + 1 < a.size()) {
      ++i;
      if (a[i] != b[i]) return false;
    }
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view asciiSuffix) {
  // Also keeps the subtraction below from wrapping around.
  if (text.size() < asciiSuffix.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  const std::string_view tail = text.substr(text.size() - asciiSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lower(tail[i]) != lower(asciiSuffix[i])) return false;
  }
  return true;
}

int ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops long before long long could overflow. INT_MAX + 1 itself may pass, since negated it is
    // exactly INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace platform

std::string ToNarrow(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  std::string narrow = platform::WideToAnsi(text);
  if (narrow.size() + 1 > kLimitedBuffer) return {};
  return narrow;
}

std::u16string ToWide(std::string_view text, int length) {
  if (length > 0) text = text.substr(0, static_cast<std::size_t>(length));
  // A NUL ends the text even inside a positive length.
  std::u16string wide = platform::AnsiToWide(UpToNul(text));
  if (wide.size() > kLimitedBuffer) return {};
  return wide;
}

void SplitHostPort(std::string_view text, std::string& host, std::uint16_t& port) {
  std::size_t colon = text.find(':');
  host.assign(text.substr(0, colon));
  std::string_view number = colon == std::string_view::npos ? text : text.substr(colon + 1);
  // Keeps the low 16 bits: 70000 becomes 70000 - 65536 = 4464, and -1 becomes 65535.
  port = static_cast<std::uint16_t>(platform::ParseDecimal(number));
}
