/*
 * Checks the RC4 cipher against known answers and against itself. Encipher makes one pass with a
 * new state and serves as the reference: split passes, passes without output and the store cipher
 * must all agree with it. A state carries the position in the key stream, so a test that continues
 * a stream keeps its state, and one that starts over makes another.
 */
#include "hall/res/crypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Each call schedules the key anew and so starts at the first key stream byte. Because the stream
// is XORed in, a second call with the same key gives the plain bytes back.
std::vector<std::uint8_t> Encipher(const std::vector<std::uint8_t>& key,
                                   const std::vector<std::uint8_t>& plain) {
  const CQWCrypt crypt;
  QWCryptState state;
  EXPECT_TRUE(crypt.SetKey(state, key.data(), key.size()));
  std::vector<std::uint8_t> out(plain.size());
  EXPECT_EQ(crypt.Process(state, plain.data(), out.data(), plain.size()), 1);
  return out;
}

TEST(QWCrypt, PublishedRc4Vectors) {
  struct Case {
    std::string key, plain;
    std::vector<std::uint8_t> cipher;
  } cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret",
       "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) EXPECT_EQ(Encipher(Bytes(c.key), Bytes(c.plain)), c.cipher) << c.key;
}

// The splits sit at the ends of the data and around 256, where the 8-bit index `i` comes back to
// zero. A state that lost `i` or `j` between two calls would spoil everything after the split.
TEST(QWCrypt, RoundTripSplitPassesAndSkippedStream) {
  const std::vector<std::uint8_t> key = Bytes("0123456789abcdefgh");
  std::vector<std::uint8_t> plain(1000);
  for (std::size_t k = 0; k < plain.size(); ++k) plain[k] = static_cast<std::uint8_t>(k * 7);
  const std::vector<std::uint8_t> whole = Encipher(key, plain);
  EXPECT_EQ(Encipher(key, whole), plain);

  const CQWCrypt crypt;
  for (std::size_t split :
       {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{999}}) {
    QWCryptState state;
    crypt.SetKey(state, key.data(), key.size());
    std::vector<std::uint8_t> parts(plain.size());
    crypt.Process(state, plain.data(), parts.data(), split);
    crypt.Process(state, plain.data() + split, parts.data() + split, plain.size() - split);
    EXPECT_EQ(parts, whole) << split;

    // Advancing without output skips the same key stream.
    QWCryptState skipped;
    crypt.SetKey(skipped, key.data(), key.size());
    crypt.Process(skipped, plain.data(), nullptr, split);
    std::vector<std::uint8_t> tail(plain.size() - split);
    crypt.Process(skipped, plain.data() + split, tail.data(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + static_cast<std::ptrdiff_t>(split)))
        << split;
  }
}

TEST(QWCrypt, StoreKeyEndsInAZeroThatTakesPart) {
  const std::array<std::uint8_t, 19> key = vxres::StoreKey();
  EXPECT_EQ(key[18], 0);
  const std::vector<std::uint8_t> full(key.begin(), key.end());
  const std::vector<std::uint8_t> shorter(key.begin(), key.end() - 1);
  // Enciphering zeros yields the bare key stream, so the comparison is between the two streams.
  // The key length matters because the schedule repeats the key over 256 steps: a 19th byte shifts
  // every repetition, even when it is zero.
  const std::vector<std::uint8_t> zeros(64, 0);
  EXPECT_NE(Encipher(full, zeros), Encipher(shorter, zeros));

  std::vector<std::uint8_t> store = Bytes("store image bytes");
  vxres::ApplyStoreCipher(store);
  EXPECT_EQ(store, Encipher(full, Bytes("store image bytes")));
  // The second pass restores the text only because it starts from a fresh stream again.
  vxres::ApplyStoreCipher(store);
  EXPECT_EQ(store, Bytes("store image bytes"));
}

TEST(QWCrypt, EmptyKeyIsRefused) {
  const CQWCrypt crypt;
  QWCryptState state;
  const std::uint8_t key = 0;
  EXPECT_FALSE(crypt.SetKey(state, &key, 0));
  // A null pointer is refused even with a length that is not zero.
  EXPECT_FALSE(crypt.SetKey(state, nullptr, 5));
}

}  // namespace
