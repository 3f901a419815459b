// Text helpers: the ANSI code page (a build setting) against UTF-16, UTF-8 for the toolkits, and the decimal
// reads the settings files and addresses need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ToNarrow and ToWide convert into the system's fixed 256-unit text slots, as the hall's settings, addresses
// and script texts are held: a result that does not fit is empty, never cut. For whole texts of any length
// use platform::WideToAnsi and platform::AnsiToWide.
//
// Wide text to the ANSI code page. Stops at the first NUL; empty when the result with its terminator would
// need more than 256 bytes.
std::string ToNarrow(std::u16string_view text);

// ANSI text to wide. A length of 0 or less takes the text up to its first NUL, a positive length that many
// bytes (at most the text). Empty when the result would be longer than 256 units.
std::u16string ToWide(std::string_view text, int length = -1);

// "host:port" to its host (before the first ':') and port (the decimal number after it, low 16 bits). Without
// a colon the whole text is the host and the port is the number read from the whole text.
void SplitHostPort(std::string_view text, std::string& host, std::uint16_t& port);

namespace platform {

// Conversions of whole texts, without the slot limit of ToNarrow and ToWide. Input that does not convert
// never fails the whole text: an invalid ANSI or UTF-8 sequence becomes U+FFFD, a character the target cannot
// hold becomes '?'.
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// True when the byte starts a multi-byte character of the ANSI code page (a GBK lead byte in CP936).
bool IsAnsiLeadByte(unsigned char byte);

// Length of the longest prefix of at most `limit` bytes that does not end inside a multi-byte character.
std::size_t AnsiPrefixLength(std::string_view ansi, std::size_t limit);

// Equality of two ANSI texts with ASCII letters compared without case; the trail bytes of multi-byte
// characters are compared exactly (they overlap the ASCII letters in GBK).
bool AnsiEqualsNoCase(std::string_view a, std::string_view b);

// True when `text` ends in `asciiSuffix` with ASCII letters compared without case (".exe", ".lua").
bool EndsWithNoCase(std::string_view text, std::string_view asciiSuffix);

// C atoi: leading blanks, an optional sign, decimal digits up to the first other character; 0 when there are
// none. Values beyond the int range saturate instead of overflowing.
int ParseDecimal(std::string_view text);

}  // namespace platform
