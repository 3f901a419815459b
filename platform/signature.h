// The publisher's signature on programs and libraries: an Ed25519 signature (libsodium, over the SHA-512 of
// the file's content) appended to the file as a trailer of the 64 signature bytes and a magic word. The
// publisher's public key is a build setting; without one no file verifies.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <vx/build_settings.h>

namespace platform {

inline constexpr char kSignatureMagic[] = "VXSIGNED";
inline constexpr std::size_t kSignatureTrailerSize = 64 + sizeof kSignatureMagic - 1;

// True when the file ends in a trailer whose signature over the rest of the file verifies with the key
// (64 hexadecimal digits).
bool VerifyPublisherSignature(const std::filesystem::path& file,
                              std::string_view publicKeyHex = vx::settings::kPublisherKeyHex);

// Appends the trailer signed with the secret key of `secretKeyFile`, replacing a trailer already there.
bool SignFile(const std::filesystem::path& file, const std::filesystem::path& secretKeyFile);

// Makes a key pair: the secret key goes to the new file `secretKeyFile` (hexadecimal, readable by its owner
// only; an existing file is never replaced); returns the public key in hexadecimal, empty on failure.
std::string MakeSigningKeys(const std::filesystem::path& secretKeyFile);

}  // namespace platform
