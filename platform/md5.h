// CVXMD5: the MD5 digest of one message, computed when the object is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CVXMD5 {
 public:
  // The bytes of a zero-terminated string, without the terminator.
  explicit CVXMD5(const char* text);
  CVXMD5(const void* data, std::size_t length);
  explicit CVXMD5(std::span<const std::uint8_t> bytes) : CVXMD5(bytes.data(), bytes.size()) {}
  virtual ~CVXMD5();

  const std::array<std::uint8_t, 16>& Digest() const { return digest_; }
  // 32 lowercase hexadecimal digits.
  std::u16string HexDigest() const;
  std::string HexDigestA() const;

 private:
  void Compute(const std::uint8_t* data, std::size_t length);

  // RFC 1321's working state, wiped once the digest is made.
  struct Context {
    std::array<std::uint32_t, 4> state;
    std::uint64_t bitCount;
    std::array<std::uint8_t, 64> buffer;  // the last, padded blocks
  };
  Context context_;
  std::array<std::uint8_t, 16> digest_;
};
