// vxsign: makes publisher key pairs and signs and checks programs and libraries with them.
//   vxsign keygen SECRETFILE PUBLICFILE   new key pair in a new secret file; the public key (hex) is also
//   printed vxsign sign FILE SECRETFILE           append (or replace) the signature trailer vxsign verify
//   FILE PUBLICHEX          exit status 0 when the signature verifies
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/signature.h"

namespace {

int Usage() {
  std::fputs(
      "usage: vxsign keygen SECRETFILE PUBLICFILE\n"
      "       vxsign sign FILE SECRETFILE\n"
      "       vxsign verify FILE PUBLICHEX\n",
      stderr);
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
  if (argc != 4) return Usage();
  std::string_view command = argv[1];
  if (command == "keygen") return KeyGen(argv[2], argv[3]);
  if (command == "sign") return Sign(argv[2], argv[3]);
  if (command == "verify") return Verify(argv[2], argv[3]);
  return Usage();
}
