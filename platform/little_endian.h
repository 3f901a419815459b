// Little-endian reads and writes of the fixed-width numbers in packs, stores and on the wire, byte by byte so
// that no layout of this machine is assumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

inline std::uint16_t ReadU16(const std::uint8_t* bytes) {
  // The bytes are promoted to int before the shift, so the high byte is not lost: 34 12 reads as
  // 0x1234.
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t ReadU32(const std::uint8_t* bytes) {
  // Widened to unsigned first: as an int, a top byte of 0x80 or more would be shifted into the
  // sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::int32_t ReadI32(const std::uint8_t* bytes) {
  // Keeps the bit pattern, so FF FF FF FF reads as -1.
  return static_cast<std::int32_t>(ReadU32(bytes));
}

inline std::uint64_t ReadU64(const std::uint8_t* bytes) {
  // The upper half must be widened before the shift, as shifting a 32-bit value by 32 is
  // undefined.
  return static_cast<std::uint64_t>(ReadU32(bytes)) | static_cast<std::uint64_t>(ReadU32(bytes + 4)) << 32;
}

inline void WriteU16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteU32(std::uint8_t* bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  bytes[2] = static_cast<std::uint8_t>(value >> 16);
  bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

inline void WriteI32(std::uint8_t* bytes, std::int32_t value) {
  WriteU32(bytes, static_cast<std::uint32_t>(value));
}

inline void WriteU64(std::uint8_t* bytes, std::uint64_t value) {
  // The cast drops the upper half, which the next call stores four bytes further on.
  WriteU32(bytes, static_cast<std::uint32_t>(value));
  WriteU32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  const std::size_t at = out.size();
  out.resize(at + 2);
  // The pointer is taken after the resize, which may have moved the storage.
  WriteU16(out.data() + at, value);
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  WriteU32(out.data() + at, value);
}

}  // namespace platform
