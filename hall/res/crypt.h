// CQWCrypt: the RC4 stream cipher of the account stores (standard key schedule, no discarded key stream).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The key schedule; the caller owns it and makes a fresh one for each pass over a file.
struct QWCryptState {
  std::array<std::uint8_t, 256> permutation{};
  std::uint8_t i = 0;
  std::uint8_t j = 0;
};

class CQWCrypt {
 public:
  virtual ~CQWCrypt() = default;

  // False only for an empty key.
  bool SetKey(QWCryptState& state, const std::uint8_t* key, std::size_t keyLength) const;
  // Applies `length` bytes of key stream; with no output the stream only advances. Returns 1.
  int Process(QWCryptState& state, const std::uint8_t* input, std::uint8_t* output, std::size_t length) const;
};

namespace vxres {

// The 19-byte store key: the 18 data bytes of the build setting and a zero byte.
std::array<std::uint8_t, 19> StoreKey();

// Enciphers or deciphers a whole store image in place with a fresh key stream.
void ApplyStoreCipher(std::span<std::uint8_t> bytes);

}  // namespace vxres
