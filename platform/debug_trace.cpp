/*
 * Puts trace text on standard error with plain write calls; the printf-style variant formats first
 * and passes its text on as UTF-8.
 */
#include "platform/debug_trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/format.h"
#include "platform/text.h"

namespace platform {

void DebugTrace(std::string_view line) {
  static std::mutex lock;
  std::string text(line);
  text += '\n';
  // Held over the whole loop, because write may take only part of a line and another thread's text
  // could land in between.
  std::lock_guard guard(lock);
  for (std::size_t done = 0; done < text.size();) {
    ssize_t count = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

}  // namespace platform

void DebugTrace(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::u16string text = platform::FormatWideList(format, arguments);
  va_end(arguments);
  platform::DebugTrace(platform::WideToUtf8(text));
}
