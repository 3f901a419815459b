// printf-style formatting of wide and 8-bit text with the platform's conventions: in the wide variant %s
// means wide text, and the Microsoft length prefixes %I64, %I32, %I and %w are understood. Numbers are
// printed by the C library; strings and characters are copied here so that they can change width.
#include "platform/format.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace {

// The most units of output kept, counted in the output's own character type and without a
// terminator.
constexpr std::size_t kFormatLimit = 4095;
// Widths and precisions beyond the output limit cannot change the kept part of the output.
constexpr int kFieldLimit = 4096;

// The size prefix of a directive, which decides the type fetched from the argument list. A wrong
// choice would also misread the arguments after it.
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble, Narrow, Wide };

// One parsed directive. A width or precision of -1 means none was given, which differs from a
// precision of 0: "%.0s" prints nothing, "%s" the whole text.
struct Directive {
  std::string_view Flags() const { return {flags, flagCount}; }
  void AddFlag(char flag) {
    // Dropping repeats bounds the count at six, the size of the array, however many flags the
    // format holds.
    if (Flags().find(flag) == std::string_view::npos) flags[flagCount++] = flag;
  }

  char flags[6] = {};  // each of "-+ #0'" at most once
  std::size_t flagCount = 0;
  int width = -1;
  int precision = -1;
  Length length = Length::None;
  char conversion = 0;
};

template <typename Char>
void AppendAscii(std::basic_string<Char>& output, std::string_view ascii) {
  output.append(ascii.begin(), ascii.end());
}

template <typename Char>
std::basic_string<Char> Widen(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

// Text in the ANSI encoding as the output's character type: unchanged for 8-bit output, decoded
// for wide output. FromWide is its mirror image.
template <typename Char>
std::basic_string<Char> FromAnsi(const char* text) {
  if constexpr (sizeof(Char) == 1) {
    return text;
  } else {
    return platform::AnsiToWide(text);
  }
}

template <typename Char>
std::basic_string<Char> FromWide(const char16_t* text) {
  if constexpr (sizeof(Char) == 1) {
    return platform::WideToAnsi(text);
  } else {
    return text;
  }
}

// Reads "flags width .precision length" after a '%'; returns false at a premature end of the format.
template <typename Char>
bool ParseDirective(const Char*& cursor, va_list& args, Directive& directive) {
  // The cursor and the argument list are both the caller's and move on as parts are read. The
  // parts must be taken in this order, since a '*' fetches its int before the value itself is
  // fetched.
  auto is = [&](char c) { return *cursor == static_cast<Char>(c); };
  while (is('-') || is('+') || is(' ') || is('#') || is('0') || is('\'')) {
    directive.AddFlag(static_cast<char>(*cursor++));
  }
  // Digits past the cap are still consumed, so that they are not taken for the conversion. With
  // "99999" the value stops growing at 9999, the last 9 is only skipped, and the result is 4096.
  auto readNumber = [&]() {
    long long value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
      if (value <= kFieldLimit) value = value * 10 + (*cursor - '0');
      ++cursor;
    }
    return static_cast<int>(std::min<long long>(value, kFieldLimit));
  };
  if (is('*')) {
    ++cursor;
    int width = va_arg(args, int);
    // A negative '*' width means left-aligned in its absolute value, so -8 acts like "-8" in the
    // format. INT32_MIN has no positive counterpart in an int and goes straight to the cap.
    if (width < 0) {
      directive.AddFlag('-');
      width = width == INT32_MIN ? kFieldLimit : -width;
    }
    directive.width = std::min(width, kFieldLimit);
  } else if (*cursor >= '0' && *cursor <= '9') {
    directive.width = readNumber();
  }
  if (is('.')) {
    ++cursor;
    if (is('*')) {
      ++cursor;
      int precision = va_arg(args, int);
      // A negative '*' precision counts as none given, as in C.
      directive.precision = precision < 0 ? -1 : std::min(precision, kFieldLimit);
    } else {
      // A '.' with no digits after it reads as precision 0.
      directive.precision = readNumber();
    }
  }
  // Stops at the first unit that differs, so it does not look beyond the format's terminator.
  auto startsWith = [&](const char* text) {
    for (std::size_t i = 0; text[i]; ++i) {
      if (cursor[i] != static_cast<Char>(text[i])) return false;
    }
    return true;
  };
  // Longer prefixes are tried before their own beginnings: were 'I' tested first, "%I64d" would
  // leave '6' as the conversion. The same holds for "hh" before 'h' and "ll" before 'l'.
  if (startsWith("I64")) {
    directive.length = Length::LongLong, cursor += 3;
  } else if (startsWith("I32")) {
    // The length stays None, which fetches a plain int, already 32 bits wide.
    cursor += 3;
  } else if (is('I')) {
    directive.length = Length::PtrDiff, ++cursor;
  } else if (startsWith("hh")) {
    directive.length = Length::Char, cursor += 2;
  } else if (startsWith("ll")) {
    directive.length = Length::LongLong, cursor += 2;
  } else if (is('h')) {
    directive.length = Length::Short, ++cursor;
  } else if (is('l')) {
    directive.length = Length::Long, ++cursor;
  } else if (is('q')) {
    directive.length = Length::LongLong, ++cursor;
  } else if (is('j')) {
    directive.length = Length::IntMax, ++cursor;
  } else if (is('z')) {
    directive.length = Length::Size, ++cursor;
  } else if (is('t')) {
    directive.length = Length::PtrDiff, ++cursor;
  } else if (is('L')) {
    directive.length = Length::LongDouble, ++cursor;
  } else if (is('w')) {
    directive.length = Length::Wide, ++cursor;
  }
  if (*cursor == 0) return false;
  // A conversion outside ASCII becomes '?', which no case in FormatList handles, so the directive
  // is copied to the output as written.
  directive.conversion = static_cast<std::uint32_t>(*cursor) < 0x80 ? static_cast<char>(*cursor) : '?';
  ++cursor;
  return true;
}

// The C library's directive for a number: '%', flags, width, precision, the length given and the conversion.
class NumberSpec {
 public:
  // Rebuilds the directive in the C library's spelling: "%-5.2I64d" becomes "%-5.2lld". The length
  // comes from the caller, because it must match the type handed to snprintf, not the one the
  // format named.
  NumberSpec(const Directive& directive, std::string_view length) {
    Add("%");
    Add(directive.Flags());
    if (directive.width >= 0) AddNumber(directive.width);
    if (directive.precision >= 0) Add("."), AddNumber(directive.precision);
    Add(length);
    Add(std::string_view(&directive.conversion, 1));
  }
  const char* c_str() const { return text_; }

 private:
  void Add(std::string_view part) {
    std::memcpy(text_ + size_, part.data(), part.size());
    size_ += part.size();
    text_[size_] = 0;
  }
  void AddNumber(int value) {
    char digits[12];
    Add(std::string_view(digits,
                         static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%d", value))));
  }

  char text_[40] = {};  // at most "%" 6 flags, 4 + 1 + 4 digits, 2 length letters, 1 conversion
  std::size_t size_ = 0;
};

// Appends what snprintf makes of the directive and the value.
template <typename Char, typename Value>
void AppendNumber(std::basic_string<Char>& output, const NumberSpec& pattern, Value value) {
  // Most numbers fit here. snprintf returns the full length even when it had to cut, so for
  // "%300d" it gives 300 and the value is printed again into 301 bytes, one of them for the
  // terminator.
  char buffer[256];
  int written = std::snprintf(buffer, sizeof buffer, pattern.c_str(), value);
  if (written < 0) return;
  if (static_cast<std::size_t>(written) < sizeof buffer) {
    AppendAscii(output, std::string_view(buffer, static_cast<std::size_t>(written)));
    return;
  }
  std::string large(static_cast<std::size_t>(written) + 1, '\0');
  std::snprintf(large.data(), large.size(), pattern.c_str(), value);
  AppendAscii(output, std::string_view(large.data(), static_cast<std::size_t>(written)));
}

template <typename Char>
void AppendInteger(std::basic_string<Char>& output, const Directive& directive, va_list& args) {
  // Values of every length are widened to 64 bits after fetching, so a single "ll" pattern serves
  // them all.
  NumberSpec pattern(directive, "ll");
  if (directive.conversion == 'd' || directive.conversion == 'i') {
    long long value;
    switch (directive.length) {
      case Length::Char:
        // A char or short arrives as an int in a variable argument list, so it is fetched as one
        // and then narrowed: 300 under "%hhd" prints 44.
        value = static_cast<signed char>(va_arg(args, int));
        break;
      case Length::Short:
        value = static_cast<short>(va_arg(args, int));
        break;
      case Length::Long:
        value = va_arg(args, long);
        break;
      case Length::LongLong:
        value = va_arg(args, long long);
        break;
      case Length::IntMax:
        value = va_arg(args, std::intmax_t);
        break;
      case Length::Size:
      case Length::PtrDiff:
        // Size shares this case because ptrdiff_t serves as the signed type of size_t's width.
        value = va_arg(args, std::ptrdiff_t);
        break;
      default:
        value = va_arg(args, int);
        break;
    }
    AppendNumber(output, pattern, value);
    return;
  }
  unsigned long long value;
  switch (directive.length) {
    case Length::Char:
      value = static_cast<unsigned char>(va_arg(args, unsigned));
      break;
    case Length::Short:
      value = static_cast<unsigned short>(va_arg(args, unsigned));
      break;
    case Length::Long:
      value = va_arg(args, unsigned long);
      break;
    case Length::LongLong:
      value = va_arg(args, unsigned long long);
      break;
    case Length::IntMax:
      value = va_arg(args, std::uintmax_t);
      break;
    case Length::Size:
    case Length::PtrDiff:
      value = va_arg(args, std::size_t);
      break;
    default:
      // Fetched as unsigned before widening, so that -1 under "%x" prints ffffffff and not sixteen
      // digits.
      value = va_arg(args, unsigned);
      break;
  }
  AppendNumber(output, pattern, value);
}

template <typename Char>
void AppendFloating(std::basic_string<Char>& output, const Directive& directive, va_list& args) {
  if (directive.length == Length::LongDouble) {
    AppendNumber(output, NumberSpec(directive, "L"), va_arg(args, long double));
  } else {
    // A float arrives as a double, and an 'l' prefix changes nothing for floating conversions, so
    // one fetch covers both.
    AppendNumber(output, NumberSpec(directive, ""), va_arg(args, double));
  }
}

template <typename Char>
void AppendPadded(std::basic_string<Char>& output, std::basic_string<Char> text, const Directive& directive) {
  // The precision cuts before the width pads, and both count units of the output, after any change
  // of encoding. "%5.1s" with "ab" gives four spaces and "a".
  if (directive.precision >= 0 && text.size() > static_cast<std::size_t>(directive.precision)) {
    text.resize(directive.precision);
  }
  std::size_t width = directive.width > 0 ? static_cast<std::size_t>(directive.width) : 0;
  std::size_t padding = width > text.size() ? width - text.size() : 0;
  // Only '-' matters here; a '0' flag still pads text with spaces.
  bool left = directive.Flags().find('-') != std::string_view::npos;
  if (!left) output.append(padding, static_cast<Char>(' '));
  output += text;
  if (left) output.append(padding, static_cast<Char>(' '));
}

// Whether %s / %c take the caller's own character type: the 'h' prefix forces 8-bit, 'l' and 'w' force wide,
// and the upper-case conversions swap.
template <typename Char>
bool TakesWide(const Directive& directive) {
  if (directive.length == Length::Short) return false;
  if (directive.length == Length::Long || directive.length == Length::Wide) return true;
  bool upper = directive.conversion == 'S' || directive.conversion == 'C';
  // In a wide format %s takes wide text and %S 8-bit; in an 8-bit format it is the other way
  // round. Prefixes were settled above and override this.
  return (sizeof(Char) == 2) != upper;
}

template <typename Char>
std::basic_string<Char> FormatList(const Char* format, va_list& args) {
  // A null format gives empty text. Otherwise plain units are copied and each directive fetches
  // its own arguments, in order, from the caller's list.
  std::basic_string<Char> output;
  if (!format) return output;
  const Char* cursor = format;
  // Stops once the output is over the limit, so later directives are not evaluated; the overshoot
  // is cut after the loop.
  while (*cursor && output.size() <= kFormatLimit) {
    if (*cursor != '%') {
      output += *cursor++;
      continue;
    }
    // Remembers the '%' so that an unknown directive can be copied whole.
    const Char* start = cursor++;
    if (*cursor == '%') {
      output += *cursor++;
      continue;
    }
    Directive directive;
    // A format that ends inside a directive ends the output there, and the unfinished part is
    // dropped.
    if (!ParseDirective(cursor, args, directive)) break;
    switch (directive.conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        AppendInteger(output, directive, args);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        AppendFloating(output, directive, args);
        break;
      case 'p':
        AppendNumber(output, NumberSpec(directive, ""), va_arg(args, void*));
        break;
      case 'c':
      case 'C': {
        std::basic_string<Char> character;
        if (TakesWide<Char>(directive)) {
          char16_t wide[2] = {static_cast<char16_t>(va_arg(args, int)), 0};
          character = FromWide<Char>(wide);
        } else {
          char narrow[2] = {static_cast<char>(va_arg(args, int)), 0};
          character = FromAnsi<Char>(narrow);
        }
        // The precision is left out for characters, or "%.0c" would cut the character away.
        Directive noPrecision = directive;
        noPrecision.precision = -1;
        AppendPadded(output, character, noPrecision);
        break;
      }
      case 's':
      case 'S': {
        std::basic_string<Char> text;
        if (TakesWide<Char>(directive)) {
          const char16_t* wide = va_arg(args, const char16_t*);
          text = wide ? FromWide<Char>(wide) : Widen<Char>("(null)");
        } else {
          const char* narrow = va_arg(args, const char*);
          text = narrow ? FromAnsi<Char>(narrow) : Widen<Char>("(null)");
        }
        AppendPadded(output, std::move(text), directive);
        break;
      }
      case 'n':
        // Nothing is written through the pointer, but it must be fetched to keep the following
        // arguments in step.
        va_arg(args, void*);
        break;
      default:
        // Copies from the '%' through the conversion, so "%5%" comes out unchanged. No value is
        // fetched, since its type is unknown.
        output.append(start, cursor);
        break;
    }
  }
  if (output.size() > kFormatLimit) output.resize(kFormatLimit);
  return output;
}

}  // namespace

std::u16string platform::FormatWideList(const char16_t* format, va_list arguments) {
  // FormatList needs a reference to a real va_list, and where that type is an array a parameter
  // has turned into a pointer that cannot bind. The copy solves this and leaves the caller's list
  // where it was.
  va_list copy;
  va_copy(copy, arguments);
  std::u16string result = FormatList(format, copy);
  va_end(copy);
  return result;
}

// The wide entry point: the character type of the format picks the FormatList variant, and with it
// what a bare %s expects. FormatA is the same for 8-bit text.
std::u16string FormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string result = FormatList(format, args);
  va_end(args);
  return result;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatList(format, args);
  va_end(args);
  return result;
}
