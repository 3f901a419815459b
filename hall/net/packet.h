// CVXPacket: a packet body under construction or received, with its command number, and the typed fields that
// scripts read and write in it. On the wire a packet is the 8-byte header (command, body length) and the
// body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "hall/net/byte_buffer.h"
#include "libs/commlib/buffer.h"

// The field types, numbered as the scripts' VXPacket constants.
enum class PacketField : std::int32_t {
  kUInt8 = 0,
  kUInt16 = 1,
  kUInt32 = 2,
  kInt8 = 3,
  kInt16 = 4,
  kInt32 = 5,
  kNumber = 6,
  kAChar = 7,
  kWChar = 8,
  kGameCode = 9,
  kDouble = 10,
  kTime = 11,
};
inline constexpr std::int32_t kPacketFieldCount = 12;

// The script name of each field type, in type-number order ("UINT8" ... "TIME").
extern const std::array<const char*, kPacketFieldCount> kPacketFieldNames;

class CVXPacket : public CByteBuffer {
 public:
  // The longest ACHAR (bytes) and WCHAR (units) a single read takes.
  static constexpr std::int32_t kMaxTextRead = 4096;
  static constexpr std::int32_t kMaxWideTextRead = 4095;

  CVXPacket(std::int32_t command, std::size_t initialSize) : CByteBuffer(initialSize), command_(command) {}
  virtual ~CVXPacket() = default;

  std::int32_t Command() const { return command_; }

  // Writes at writePos; each is one field on the wire.
  void AppendBytes(const void* data, std::size_t n) { Write(data, n); }
  void AppendUInt8(std::uint8_t value) { Write(&value, 1); }
  void AppendUInt16(std::uint16_t value);
  void AppendUInt32(std::uint32_t value);
  void AppendUInt64(std::uint64_t value);
  void AppendFloat(float value);
  void AppendDouble(double value);
  // The first `length` bytes of `text` up to its first zero byte, zero-filled to `length`, and a zero byte
  // when `addZero`. A negative length counts as 0.
  void AppendText(std::string_view text, std::int32_t length, bool addZero);
  // The same in UTF-16 code units.
  void AppendWideText(std::u16string_view text, std::int32_t length, bool addZero);

  // Reads at readPos; past the size they give zero bytes.
  void ReadBytes(void* destination, std::size_t n) { Read(destination, n); }
  std::uint8_t ReadUInt8();
  std::uint16_t ReadUInt16();
  std::uint32_t ReadUInt32();
  std::uint64_t ReadUInt64();
  float ReadFloat();
  double ReadDouble();
  // Exactly `length` bytes (at most kMaxTextRead, negative counts as 0), zero bytes included.
  std::string ReadText(std::int32_t length);
  // `length` units (at most kMaxWideTextRead), up to the first zero unit.
  std::u16string ReadWideText(std::int32_t length);

  // Appends the packet as it goes on the wire (command, size, body) to `buffer`; the packet does not change.
  void AppendWire(commlib::Buffer& buffer) const;

 private:
  std::int32_t command_;
};
