// The updater's log: what it refused or failed at, one line each, on standard error and appended to
// update.log in the program folder (cut back when it grows past a limit).
#pragma once

#include <string_view>

namespace update {

// `line` is UTF-8.
void Log(std::string_view line);

}  // namespace update
