/*
 * Tests the text conversions, their size limits, the number reads and the formatters FormatW and
 * FormatA, mostly with tables of inputs and expected results. The expected ANSI bytes are those of
 * CP936, so the build's ANSI code page setting must produce them. The tests share only constants
 * and the Repeat helpers, so they can run in any order.
 */
#include "platform/text.h"
#include "platform/format.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// "中文测试" in UTF-16 and in CP936.
const std::u16string kChineseWide = u"中文测试";
// Two bytes for each of the four characters, written as escapes so that the encoding of the source
// does not matter.
const std::string kChineseAnsi = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";

// The prefix of the literal passed in picks between this overload and the narrow one.
std::u16string Repeat(std::u16string_view unit, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

std::string Repeat(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// The limit counts bytes of the result, not units of the input: 127 two-byte characters and one
// letter make 255 and fit, while one more letter makes 256, which leaves no room for the
// terminator.
TEST(TextLimits, ToNarrowKeepsAtMost255Bytes) {
  struct Case {
    std::u16string wide;
    std::size_t expectedBytes;  // 0: empty result
  } cases[] = {
      {Repeat(u"a", 255), 255}, {Repeat(u"a", 256), 0},          {Repeat(u"中", 127) + u"a", 255},
      {Repeat(u"中", 128), 0},  {Repeat(u"中", 127) + u"ab", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToNarrow(c.wide).size(), c.expectedBytes) << c.wide.size() << " units";
  }
}

// Here the limit counts units of the result: 256 two-byte characters are 512 bytes of input and
// still fit.
TEST(TextLimits, ToWideKeepsAtMost256Units) {
  struct Case {
    std::string ansi;
    std::size_t expectedUnits;
  } cases[] = {
      {Repeat("a", 256), 256},
      {Repeat("a", 257), 0},
      {Repeat("\xD6\xD0", 256), 256},
      {Repeat("\xD6\xD0", 257), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWide(c.ansi).size(), c.expectedUnits) << c.ansi.size() << " bytes";
  }
}

TEST(TextLimits, ToWideLengthAndTerminator) {
  EXPECT_EQ(ToWide("abcdef", 3), u"abc");
  // A length beyond the end is cut to the text.
  EXPECT_EQ(ToWide("abc", 10), u"abc");
  // The `s` suffix keeps the NUL and what follows it in the string; a plain literal would convert
  // to a view ending at "ab".
  EXPECT_EQ(ToWide("ab\0cd"s), u"ab");
  // A length of 0 means no length was given, not an empty text.
  EXPECT_EQ(ToWide("ab\0cd"s, 0), u"ab");
  // The NUL ends the text although the length reaches past it.
  EXPECT_EQ(ToWide("ab\0cd"s, 5), u"ab");
  // A long text whose first part is short enough.
  EXPECT_EQ(ToWide(Repeat("x", 1000), 4), u"xxxx");
  EXPECT_EQ(ToNarrow(u"ab\0cd"s), "ab");
}

TEST(TextConversion, ChineseRoundTrips) {
  EXPECT_EQ(ToNarrow(kChineseWide), kChineseAnsi);
  EXPECT_EQ(ToWide(kChineseAnsi), kChineseWide);
  EXPECT_EQ(platform::AnsiToUtf8(kChineseAnsi), "中文测试");
  EXPECT_EQ(platform::Utf8ToAnsi("中文测试"), kChineseAnsi);
  EXPECT_EQ(platform::WideToUtf8(kChineseWide), "中文测试");
  EXPECT_EQ(platform::Utf8ToWide("中文测试"), kChineseWide);
  // 20000 units, far beyond the 256 that ToWide accepts, to show that the platform functions have
  // no such limit.
  std::u16string longText = Repeat(kChineseWide, 5000);
  EXPECT_EQ(platform::AnsiToWide(platform::WideToAnsi(longText)), longText);
}

// Only the rejected byte is replaced, so the space and the letter after a lone 81 survive. The FF
// case is split into two literals because the hex escape would otherwise take the "a" as another
// digit.
TEST(TextConversion, AnsiOddBytes) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  } cases[] = {
      {"\x80", u"\u20AC"},        // the euro sign of code page 936
      {"a\x81", u"a\uFFFD"},      // a lead byte cut off at the end
      {"a\x81 b", u"a\uFFFD b"},  // a lead byte without a trail byte
      {"\xFF"
       "a",
       u"\uFFFDa"},                           // never a valid byte
      {"\x81\x41\x81\x61", u"\u4E04\u4E64"},  // trail bytes in the ASCII letter range
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AnsiToWide(c.ansi), c.wide);
}

// A surrogate pair is one character and gives one "?", as does each lone surrogate.
TEST(TextConversion, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::u16string wide;
    std::string ansi;
  } cases[] = {
      {u"a\u0E01b", "a?b"},     // Thai is not in GBK
      {u"\U0001F600", "?"},     // one character beyond the BMP, two units
      {u"x\xD800y", "x?y"},     // a lone high surrogate
      {u"x\xDC00", "x?"},       // a lone low surrogate at the end
      {u"\u00E9", "\xA8\xA6"},  // pinyin letters are in GBK
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WideToAnsi(c.wide), c.ansi);
  // The four-byte sequence is well formed and skipped whole; the C3 is cut short at the end, which
  // iconv reports differently, and still gives one "?".
  EXPECT_EQ(platform::Utf8ToAnsi("\xF0\x9F\x98\x80|\xC3"), "?|?");
}

TEST(TextConversion, Utf8) {
  // One character for each UTF-8 length from one to four bytes, the last needing a surrogate pair
  // in UTF-16.
  EXPECT_EQ(platform::WideToUtf8(u"A\u00E9\u4E2D\U0001F600"), "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf8ToWide("A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"A\u00E9\u4E2D\U0001F600");
  struct Case {
    std::string utf8;
    std::u16string wide;
  } invalid[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"ab\xE4\xB8", u"ab\uFFFD\uFFFD"},        // cut short
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // Each malformed byte gets its own U+FFFD. ED A0 80 would decode to D800, so ED is refused, and
  // then A0 and 80 are refused as stray continuation bytes.
  for (const Case& c : invalid) EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide);
  EXPECT_EQ(platform::WideToUtf8(u"\xD800"
                                 "a"),
            "\xEF\xBF\xBD"
            "a");
}

TEST(TextAnsi, LeadBytesPrefixesAndCaseFreeEquality) {
  EXPECT_TRUE(platform::IsAnsiLeadByte(0x81));
  EXPECT_TRUE(platform::IsAnsiLeadByte(0xD6));
  EXPECT_FALSE(platform::IsAnsiLeadByte('A'));
  // 80 is a complete character by itself in this code page, so having the high bit set is not
  // enough to be a lead byte.
  EXPECT_FALSE(platform::IsAnsiLeadByte(0x80));
  // Three bytes would cut the second character in half, so the prefix falls back to 2; the letter
  // in front in the next check moves the boundary to 3.
  EXPECT_EQ(platform::AnsiPrefixLength(kChineseAnsi, 3), 2u);
  EXPECT_EQ(platform::AnsiPrefixLength("a" + kChineseAnsi, 3), 3u);
  EXPECT_EQ(platform::AnsiPrefixLength("abc", 10), 3u);

  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Version", "VERSION", true},
      {"vers", "VERS", true},
      {"\x81\x41", "\x81\x61", false},  // two different characters, not two cases of one
      {kChineseAnsi + "Key", kChineseAnsi + "kEY", true},
      {"a", "ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AnsiEqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// The numbers of twenty digits exceed 64 bits as well, so they also check that reading stops
// before the accumulator overflows. In " - 5" the blank after the sign ends the number before any
// digit, giving 0.
TEST(TextNumbers, ParseDecimalFollowsAtoi) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},
      {"42", 42},
      {"  \t\n42", 42},
      {"-7x", -7},
      {"+3", 3},
      {"abc", 0},
      {"1 2", 1},
      {" - 5", 0},
      {"70000", 70000},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
      {"0x1F", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ParseDecimal(c.text), c.value) << c.text;
}

// Ports wrap to 16 bits, so 70000 reads as 4464 and -1 as 65535. Only the first colon splits: in
// "a:12:13" the second one ends the number.
TEST(TextNumbers, SplitHostPort) {
  struct Case {
    const char* text;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"game.example:8000", "game.example", 8000},
      {"game.example", "game.example", 0},
      {"127.0.0.1:70000", "127.0.0.1", 4464},
      {"host:", "host", 0},
      {":80", "", 80},
      {"8080", "8080", 8080},
      {"host:-1", "host", 65535},
      {"a:12:13", "a", 12},
      {"host: 99 ", "host", 99},
  };
  for (const Case& c : cases) {
    // Values no case expects, so an output left unwritten shows up, even where the host should be
    // empty or the port 0.
    std::string host = "stale";
    std::uint16_t port = 1;
    SplitHostPort(c.text, host, port);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(TextFormat, WideDirectives) {
  // Typed, so that the argument is passed as a wide text pointer.
  const char16_t* null = nullptr;
  EXPECT_EQ(FormatW(u"%s=%d", u"名字", 42), u"名字=42");
  EXPECT_EQ(FormatW(u"%x %X %#x %o", 255, 255, 255, 8), u"ff FF 0xff 10");
  EXPECT_EQ(FormatW(u"%c%c", u'中', u'a'), u"中a");
  // In a wide format both %S and %hs take narrow text, which is converted from the ANSI code page.
  EXPECT_EQ(FormatW(u"%S|%hs", "\xD6\xD0", "ab"), u"中|ab");
  // The `*` takes its width, 3, from the arguments before the text.
  EXPECT_EQ(FormatW(u"[%5s][%-5s][%.2s][%*s]", u"ab", u"ab", u"abcd", 3, u"x"), u"[   ab][ab   ][ab][  x]");
  EXPECT_EQ(FormatW(u"%05d|%-4d|%+d|%u", 42, 7, 5, 4000000000u), u"00042|7   |+5|4000000000");
  // The first value needs more than 32 bits, so %I64d must read all 64; %hd keeps the low 16 bits
  // of 70000, which are 4464.
  EXPECT_EQ(FormatW(u"%I64d %lld %I32d %hd", -5000000000LL, 123LL, 7, 70000), u"-5000000000 123 7 4464");
  EXPECT_EQ(FormatW(u"%.2f %e", 3.14159, 1000.0), u"3.14 1.000000e+03");
  EXPECT_EQ(FormatW(u"100%% %s", null), u"100% (null)");
  EXPECT_EQ(FormatW(nullptr), u"");
  // A lone percent sign at the end is dropped.
  EXPECT_EQ(FormatW(u"end%"), u"end");
  EXPECT_EQ(FormatW(u"%ls %wc", u"wide", u'x'), u"wide x");
}

TEST(TextFormat, NarrowDirectives) {
  EXPECT_EQ(FormatA("%s:%d", "host", 80), "host:80");
  // In a narrow format %S, %ls and %C take wide arguments, and the output is in the ANSI code
  // page.
  EXPECT_EQ(FormatA("%S|%ls|%C", u"中", u"ab", u'文'), "\xD6\xD0|ab|\xCE\xC4");
  EXPECT_EQ(FormatA("%c%3c", 'a', 'b'), "a  b");
  EXPECT_EQ(FormatA("%08.3f", 2.5), "0002.500");
  int written = 0;
  // %n prints nothing and stores nothing through its pointer, so `written` keeps its 0.
  EXPECT_EQ(FormatA("a%nb", &written), "ab");
  EXPECT_EQ(written, 0);
}

// The limit counts bytes in FormatA and UTF-16 units in FormatW, and the output is cut there
// rather than emptied as in ToNarrow.
TEST(TextFormat, OutputIsCutAt4095) {
  std::string longNarrow(5000, 'a');
  std::u16string longWide(5000, u'中');
  EXPECT_EQ(FormatA("%s", longNarrow.c_str()), longNarrow.substr(0, 4095));
  EXPECT_EQ(FormatW(u"%s", longWide.c_str()), longWide.substr(0, 4095));
  EXPECT_EQ(FormatW(u"%5000d", 1).size(), 4095u);
  // A width of 2^30 taken from the arguments must still end in a result of 4095 bytes.
  EXPECT_EQ(FormatA("%*d", 1 << 30, 1).size(), 4095u);
  EXPECT_EQ(FormatA("%.100000f", 1.0).substr(0, 6), "1.0000");
  // 4094 letters leave room for one more byte, so only the first digit of 123 remains.
  std::string format = std::string(4094, 'x') + "%d";
  EXPECT_EQ(FormatA(format.c_str(), 123), std::string(4094, 'x') + "1");
}

}  // namespace

// "lua" is shorter than the suffix and fails on size alone; "x.luac" is long enough, but its last
// four bytes are "luac".
TEST(TextTest, EndsWithNoCaseComparesOnlyTheAsciiSuffix) {
  struct Case {
    std::string_view text, suffix;
    bool expected;
  } const cases[] = {
      {"Update.EXE", ".exe", true},
      {"a\\b.Lua", ".lua", true},
      {"lua", ".lua", false},
      {"x.luac", ".lua", false},
      {"", "", true},
      {"\xC9\xCF.exe", ".EXE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::EndsWithNoCase(c.text, c.suffix), c.expected) << c.text;
}
