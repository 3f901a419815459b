/*
 * Implements the RC4 stream cipher on a state held by the caller, and applies it to store bytes
 * with the key from the build settings. SetKey has to run before Process, which goes on where the
 * previous call on that state stopped, so a stream can be handled in pieces. Enciphering and
 * deciphering are the same XOR.
 */
#include "hall/res/crypt.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include <vx/build_settings.h>

bool CQWCrypt::SetKey(QWCryptState& state, const std::uint8_t* key, std::size_t keyLength) const {
  if (key == nullptr || keyLength == 0) return false;
  std::iota(state.permutation.begin(), state.permutation.end(), 0);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < state.permutation.size(); ++k) {
    // The sum is kept modulo 256, and a short key starts over: with 19 bytes, k = 19 uses key[0]
    // again.
    j = static_cast<std::uint8_t>(j + state.permutation[k] + key[k % keyLength]);
    std::swap(state.permutation[k], state.permutation[j]);
  }
  state.i = 0;
  state.j = 0;
  return true;
}

namespace {

// One loop for enciphering and one for advancing, so the byte loop carries no branch.
template <bool kWrite>
void RunKeyStream(QWCryptState& state, const std::uint8_t* input, std::uint8_t* output, std::size_t length) {
  std::uint8_t* s = state.permutation.data();
  std::uint8_t i = state.i;
  std::uint8_t j = state.j;
  for (std::size_t k = 0; k < length; ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t si = s[i];
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    // The input byte is read before the output byte is written, so both pointers may name the same
    // buffer, as ApplyStoreCipher does.
    if constexpr (kWrite) output[k] = input[k] ^ s[static_cast<std::uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
}

}  // namespace

int CQWCrypt::Process(QWCryptState& state, const std::uint8_t* input, std::uint8_t* output,
                      std::size_t length) const {
  if (output != nullptr && input != nullptr) {
    RunKeyStream<true>(state, input, output, length);
  } else {
    // With either pointer null the state only moves on by length bytes, which skips that part of
    // the stream.
    RunKeyStream<false>(state, input, output, length);
  }
  return 1;
}

namespace vxres {

std::array<std::uint8_t, 19> StoreKey() {
  std::array<std::uint8_t, 19> key{};
  // The copy checks no bound, so kStoreKey must not hold more than 19 bytes.
  std::copy(std::begin(vx::settings::kStoreKey), std::end(vx::settings::kStoreKey), key.begin());
  return key;
}

// Works in place, and a second call on the same bytes restores them. Each call keys a new state
// and starts at the beginning of the stream, so data enciphered in one call has to be deciphered
// from its first byte.
void ApplyStoreCipher(std::span<std::uint8_t> bytes) {
  const CQWCrypt crypt;
  QWCryptState state;
  const std::array<std::uint8_t, 19> key = StoreKey();
  crypt.SetKey(state, key.data(), key.size());
  crypt.Process(state, bytes.data(), bytes.data(), bytes.size());
}

}  // namespace vxres
