/*
 * Computes an MD5 digest in one go while the object is built. The constructors lead to Compute,
 * which runs the whole 64-byte blocks straight from the caller's memory through ProcessBlocks,
 * then pads the rest in the context's buffer and runs one or two blocks more. The final state
 * becomes digest_ and the context is wiped, so from then on the object rests on digest_ alone,
 * which the hex methods format.
 */
#include "platform/md5.h"

#include <bit>
#include <cstring>

namespace {

inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  // Copied rather than read through a cast pointer, because the message may start at any
  // alignment.
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// The four round functions in the forms that need the fewest operations.
inline std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // Takes the bit of c where b is 1 and the bit of d where b is 0, without needing ~b.
  return d ^ (b & (c ^ d));
}
inline std::uint32_t G(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // The two terms never have a bit in common, so the sum equals an OR and nothing carries.
  return (b & d) + (c & ~d);
}
inline std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return b ^ c ^ d;
}
inline std::uint32_t I(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return c ^ (b | ~d);
}

using RoundFunction = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);

template <RoundFunction f>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
                 std::uint32_t t, int s) {
  // The additions wrap modulo 2^32, as the algorithm requires, and b is added only after the
  // rotation.
  a = std::rotl(a + f(b, c, d) + x + t, s) + b;
}

// The state carries over from call to call, so a message can be fed in pieces as long as each is a
// whole number of blocks. With zero blocks the data is not read and the state stays as it was.
void ProcessBlocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, data += 64) {
    std::uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = LoadWord(data + 4 * k);
    // The values before this block, added back after the 64 steps to chain it to the blocks
    // before.
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    // Instead of moving values between registers, each line names them in rotated order, so four
    // steps update a, d, c and b once each. This round takes the words in order.
    Step<F>(a, b, c, d, x[0], 0xd76aa478, 7);
    Step<F>(d, a, b, c, x[1], 0xe8c7b756, 12);
    Step<F>(c, d, a, b, x[2], 0x242070db, 17);
    Step<F>(b, c, d, a, x[3], 0xc1bdceee, 22);
    Step<F>(a, b, c, d, x[4], 0xf57c0faf, 7);
    Step<F>(d, a, b, c, x[5], 0x4787c62a, 12);
    Step<F>(c, d, a, b, x[6], 0xa8304613, 17);
    Step<F>(b, c, d, a, x[7], 0xfd469501, 22);
    Step<F>(a, b, c, d, x[8], 0x698098d8, 7);
    Step<F>(d, a, b, c, x[9], 0x8b44f7af, 12);
    Step<F>(c, d, a, b, x[10], 0xffff5bb1, 17);
    Step<F>(b, c, d, a, x[11], 0x895cd7be, 22);
    Step<F>(a, b, c, d, x[12], 0x6b901122, 7);
    Step<F>(d, a, b, c, x[13], 0xfd987193, 12);
    Step<F>(c, d, a, b, x[14], 0xa679438e, 17);
    Step<F>(b, c, d, a, x[15], 0x49b40821, 22);

    // Step k of this round, counted from 0, takes word (5k + 1) mod 16: 1, 6, 11, 0 and so on.
    Step<G>(a, b, c, d, x[1], 0xf61e2562, 5);
    Step<G>(d, a, b, c, x[6], 0xc040b340, 9);
    Step<G>(c, d, a, b, x[11], 0x265e5a51, 14);
    Step<G>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    Step<G>(a, b, c, d, x[5], 0xd62f105d, 5);
    Step<G>(d, a, b, c, x[10], 0x02441453, 9);
    Step<G>(c, d, a, b, x[15], 0xd8a1e681, 14);
    Step<G>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    Step<G>(a, b, c, d, x[9], 0x21e1cde6, 5);
    Step<G>(d, a, b, c, x[14], 0xc33707d6, 9);
    Step<G>(c, d, a, b, x[3], 0xf4d50d87, 14);
    Step<G>(b, c, d, a, x[8], 0x455a14ed, 20);
    Step<G>(a, b, c, d, x[13], 0xa9e3e905, 5);
    Step<G>(d, a, b, c, x[2], 0xfcefa3f8, 9);
    Step<G>(c, d, a, b, x[7], 0x676f02d9, 14);
    Step<G>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Here the word is (3k + 5) mod 16: 5, 8, 11, 14, 1.
    Step<H>(a, b, c, d, x[5], 0xfffa3942, 4);
    Step<H>(d, a, b, c, x[8], 0x8771f681, 11);
    Step<H>(c, d, a, b, x[11], 0x6d9d6122, 16);
    Step<H>(b, c, d, a, x[14], 0xfde5380c, 23);
    Step<H>(a, b, c, d, x[1], 0xa4beea44, 4);
    Step<H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
    Step<H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
    Step<H>(b, c, d, a, x[10], 0xbebfbc70, 23);
    Step<H>(a, b, c, d, x[13], 0x289b7ec6, 4);
    Step<H>(d, a, b, c, x[0], 0xeaa127fa, 11);
    Step<H>(c, d, a, b, x[3], 0xd4ef3085, 16);
    Step<H>(b, c, d, a, x[6], 0x04881d05, 23);
    Step<H>(a, b, c, d, x[9], 0xd9d4d039, 4);
    Step<H>(d, a, b, c, x[12], 0xe6db99e5, 11);
    Step<H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
    Step<H>(b, c, d, a, x[2], 0xc4ac5665, 23);

    // Here the word is 7k mod 16: 0, 7, 14, 5, 12.
    Step<I>(a, b, c, d, x[0], 0xf4292244, 6);
    Step<I>(d, a, b, c, x[7], 0x432aff97, 10);
    Step<I>(c, d, a, b, x[14], 0xab9423a7, 15);
    Step<I>(b, c, d, a, x[5], 0xfc93a039, 21);
    Step<I>(a, b, c, d, x[12], 0x655b59c3, 6);
    Step<I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
    Step<I>(c, d, a, b, x[10], 0xffeff47d, 15);
    Step<I>(b, c, d, a, x[1], 0x85845dd1, 21);
    Step<I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
    Step<I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    Step<I>(c, d, a, b, x[6], 0xa3014314, 15);
    Step<I>(b, c, d, a, x[13], 0x4e0811a1, 21);
    Step<I>(a, b, c, d, x[4], 0xf7537e82, 6);
    Step<I>(d, a, b, c, x[11], 0xbd3af235, 10);
    Step<I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    Step<I>(b, c, d, a, x[9], 0xeb86d391, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state = {a, b, c, d};
}

// A wipe the optimiser may not drop, since the call goes through a volatile pointer: the block buffer can
// hold password bytes.
void* (*const volatile wipeMemory)(void*, int, std::size_t) = std::memset;

void Wipe(void* data, std::size_t length) {
  wipeMemory(data, 0, length);
}

}  // namespace

// A null text gets length 0 and so the digest of the empty message; strlen must not see the null.
CVXMD5::CVXMD5(const char* text) : CVXMD5(text, text == nullptr ? 0 : std::strlen(text)) {}

CVXMD5::CVXMD5(const void* data, std::size_t length) {
  Compute(static_cast<const std::uint8_t*>(data), length);
}

CVXMD5::~CVXMD5() = default;

void CVXMD5::Compute(const std::uint8_t* data, std::size_t length) {
  context_.state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  context_.bitCount = static_cast<std::uint64_t>(length) << 3;
  const std::size_t whole = length / 64;
  ProcessBlocks(context_.state, data, whole);

  // The tail, a 0x80 byte, zeros up to 56 bytes modulo 64, and the bit count.
  std::uint8_t* buffer = context_.buffer.data();
  std::size_t used = length % 64;
  // Skipped when the message ends on a block boundary, which also keeps a null pointer of an empty
  // message away from memcpy.
  if (used != 0) std::memcpy(buffer, data + 64 * whole, used);
  // At most 63 bytes are in use here, so the marker always fits.
  buffer[used++] = 0x80;
  // The last 8 bytes are kept for the bit count. A 55-byte message gives used = 56 and fits one
  // block; a 56-byte one gives 57, so this block is filled with zeros and the count goes into
  // another.
  if (used > 56) {
    std::memset(buffer + used, 0, 64 - used);
    ProcessBlocks(context_.state, buffer, 1);
    used = 0;
  }
  std::memset(buffer + used, 0, 56 - used);
  for (int k = 0; k < 8; ++k) buffer[56 + k] = static_cast<std::uint8_t>(context_.bitCount >> (8 * k));
  ProcessBlocks(context_.state, buffer, 1);
  // Each word is written low byte first: digest_[5] is bits 8 to 15 of state[1].
  for (int k = 0; k < 16; ++k) digest_[k] = static_cast<std::uint8_t>(context_.state[k / 4] >> (8 * (k % 4)));
  Wipe(&context_, sizeof context_);
}

std::string CVXMD5::HexDigestA() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (std::size_t k = 0; k < digest_.size(); ++k) {
    hex[2 * k] = kDigits[digest_[k] >> 4];
    hex[2 * k + 1] = kDigits[digest_[k] & 15];
  }
  return hex;
}

std::u16string CVXMD5::HexDigest() const {
  const std::string hex = HexDigestA();
  return std::u16string(hex.begin(), hex.end());
}
