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
  void Update(const std::uint8_t* data, std::size_t length);
  void Final();

  std::array<std::uint32_t, 4> state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  std::uint64_t bitCount_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
  std::array<std::uint8_t, 16> digest_{};
};
