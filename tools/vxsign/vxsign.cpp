// vxsign: makes publisher key pairs and signs and checks programs and libraries with them (usage below).
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_options.h"
#include "platform/signature.h"

namespace {

constexpr char kUsage[] =
    "usage: vxsign keygen SECRETFILE PUBLICFILE\n"
    "       vxsign sign FILE SECRETFILE\n"
    "       vxsign verify FILE PUBLICHEX\n"
    "       vxsign --help | --version\n";

// Returns 2 for a wrong command line, apart from the 1 of an operation that failed. Without a
// problem text only the usage is printed.
int Usage(const std::string& problem = {}) {
  if (!problem.empty()) std::fprintf(stderr, "vxsign: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int KeyGen(const char* secretFile, const char* publicFile) {
  std::string publicHex = platform::MakeSigningKeys(secretFile);
  if (publicHex.empty()) {
    std::fprintf(stderr, "vxsign: cannot create the secret key file %s (an existing one is never replaced)\n",
                 secretFile);
    return 1;
  }
  std::ofstream out(publicFile);
  out << publicHex << '\n';
  // Flushing brings out write errors while they can still be reported. A file that could not be
  // opened is caught here too, as the stream is already in its failed state.
  if (!out.flush()) {
    std::fprintf(stderr, "vxsign: cannot write the public key to %s\n", publicFile);
    return 1;
  }
  std::printf("%s\n", publicHex.c_str());
  return 0;
}

int Sign(const char* file, const char* secretFile) {
  if (platform::SignFile(file, secretFile)) return 0;
  std::fprintf(stderr, "vxsign: cannot sign %s with the key in %s\n", file, secretFile);
  return 1;
}

int Verify(const char* file, const char* publicHex) {
  if (platform::VerifyPublisherSignature(file, publicHex)) {
    std::printf("%s: signature good\n", file);
    return 0;
  }
  std::printf("%s: no valid signature for this key\n", file);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Must come before the loop below, which would refuse --help and --version as unknown options.
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(arguments, "vxsign", kUsage))
    return *answered;
  for (std::string_view argument : arguments) {
    if (argument.starts_with("--")) return Usage("unknown option " + std::string(argument));
  }
  // The command and exactly two operands, so argv[2] and argv[3] exist from here on; arguments[0]
  // is argv[1].
  if (arguments.size() != 3) return Usage();
  const std::string_view command = arguments[0];
  // The operands are passed from argv because the functions take zero-terminated strings, which a
  // string_view does not promise.
  if (command == "keygen") return KeyGen(argv[2], argv[3]);
  if (command == "sign") return Sign(argv[2], argv[3]);
  if (command == "verify") return Verify(argv[2], argv[3]);
  return Usage("unknown command " + std::string(command));
}
