// vxdemoart: writes the demo installation's pictures and sounds into a folder.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_options.h"
#include "tools/demoart/demo_art.h"

namespace {

constexpr char kUsage[] =
    "usage: vxdemoart OUTDIR\n"
    "Draws the demo's skins (BMP, magenta key), the hall's pictures, head pictures and particle "
    "description,\n"
    "synthesises its sounds (WAV) and the desktop icon, below OUTDIR.\n";

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which outlives them.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(arguments, "vxdemoart", kUsage))
    return *answered;
  // Exactly one argument that does not look like an option is accepted: a mistyped "--out" prints
  // the usage and exits with 2 instead of becoming a folder's name.
  if (arguments.size() != 1 || arguments[0].starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  // A failed write exits with 1, so a caller can tell it from a wrong command line.
  if (!demoart::WriteArt(std::string(arguments[0]), demoart::MakeDemoArt(), error)) {
    std::fprintf(stderr, "vxdemoart: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
