// printf-style formatting of wide and 8-bit text with the platform's conventions: in the wide variant %s
// means wide text, and the Microsoft length prefixes are understood.
#pragma once

#include <cstdarg>
#include <string>

// printf rules into at most 4095 units (longer output is cut); a null format gives the empty text. In FormatW
// %s and %c take wide text (const char16_t*, char16_t), %S, %hs and %hc 8-bit ANSI text; in FormatA the other
// way round. %ls/%ws and %lc/%wc are wide in both, %I64 and %I32 are accepted, %n writes nothing.
std::u16string FormatW(const char16_t* format, ...);
std::string FormatA(const char* format, ...);

namespace platform {

// FormatW over an argument list.
std::u16string FormatWideList(const char16_t* format, va_list arguments);

}  // namespace platform
