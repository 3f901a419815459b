// vxrelease: makes the update folder that the update server serves from an installation.
//   vxrelease INSTALLATION OUTPUT --key SECRETFILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vxrelease/release_builder.h"

namespace {

constexpr char kUsage[] =
    "usage: vxrelease INSTALLATION OUTPUT --key SECRETFILE\n"
    "Publishes INSTALLATION into the update folder OUTPUT: ver.lua (pack versions from each pack folder's\n"
    "game.ini), verser.ini (a version per loose file that changes with its bytes), the packs by their URL\n"
    "paths and every other file by its key; programs and libraries are signed with the secret key of\n"
    "SECRETFILE (vxsign keygen makes one). The updater and its library are published as update1.exe and\n"
    "HttpKernel1.dll, so that installations replace them in a self-update.\n";

// Exit code 2 stands for a wrong command line; a release that fails ends with 1.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string key;
  // Arguments are handled from left to right, and --help or --version ends the run at once,
  // whatever follows.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::puts("vxrelease (vxclient) " VX_VERSION);
      return 0;
    }
    // Takes the next argument as it is, even one that begins with '-'; if --key is repeated, the
    // last one counts. As the final argument it has no value and is reported below as an unknown
    // option.
    if (argument == "--key" && i + 1 < argc) {
      key = argv[++i];
    } else if (argument.starts_with("-")) {
      // A folder whose name begins with '-' ends up here too; it can be given as ./-name.
      std::fprintf(stderr, "vxrelease: unknown option %s\n", argument.c_str());
      return Usage();
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2 || key.empty()) return Usage();

  // Counting starts now, so a release done within a second prints only its final progress line.
  auto lastReport = std::chrono::steady_clock::now();
  const auto report = [&](const vxrelease::Progress& progress) {
    const auto now = std::chrono::steady_clock::now();
    // At most about one line a second, but the last report always passes, because filesDone has
    // reached filesTotal.
    if (progress.filesDone != progress.filesTotal && now - lastReport < std::chrono::seconds(1)) return;
    lastReport = now;
    // 1 << 20 bytes are one MiB: 1572864 bytes print as 1.5.
    std::printf("published %zu/%zu files, %.1f/%.1f MiB\n", progress.filesDone, progress.filesTotal,
                static_cast<double>(progress.bytesDone) / (1 << 20),
                static_cast<double>(progress.bytesTotal) / (1 << 20));
    // Without the flush, progress would sit in the buffer when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
  };
  const vxrelease::ReleaseResult result = vxrelease::BuildRelease(positional[0], positional[1], key, report);
  if (!result.ok) {
    std::fprintf(stderr, "vxrelease: %s\n", result.error.c_str());
    return 1;
  }
  std::printf("%s: %zu packs in ver.lua, %zu files in verser.ini\n", positional[1].c_str(), result.packs,
              result.files);
  return 0;
}
