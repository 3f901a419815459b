// The hall program.
#include <cstdio>
#include <string_view>
#include <vector>

#include "hall/app/startup.h"
#include "platform/program_options.h"

namespace {

constexpr char kUsage[] =
    "usage: hall        hand over to the updater of this folder (Update -a), which starts the hall again\n"
    "       hall -n     the login dialog, then the hall window\n"
    "       hall --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(arguments, "hall", kUsage))
    return *answered;
  // Switches keep the platform's single-dash form (-n, and -nx counts as -n); a long option is none of them.
  for (std::string_view argument : arguments) {
    if (argument.starts_with("--")) {
      std::fprintf(stderr, "hall: unknown option %.*s\n%s", static_cast<int>(argument.size()),
                   argument.data(), kUsage);
      return 2;
    }
  }
  return HallMain(argv[0], arguments);
}
