// Trace lines for developers, on standard error, one whole line at a time from any thread.
#pragma once

#include <string_view>

namespace platform {

// Writes the UTF-8 text and a line feed.
void DebugTrace(std::string_view line);

}  // namespace platform

// The system's trace: FormatW rules, cut at 4095 units, then a line feed.
void DebugTrace(const char16_t* format, ...);
