/*
 * Answers the first exact match in argument order, so --help before --version prints just the
 * usage.
 */
#include "platform/program_options.h"

#include <vx/build_settings.h>

namespace platform {

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string_view>& arguments,
                                       std::string_view program, std::string_view usage) {
  for (std::string_view argument : arguments) {
    if (argument == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    }
    if (argument == "--version") {
      // The explicit length is needed because a string_view need not end in a NUL.
      std::printf("%.*s (vxclient) %s\n", static_cast<int>(program.size()), program.data(),
                  vx::settings::kVersion);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace platform
