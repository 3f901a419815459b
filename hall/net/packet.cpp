/*
 * Encodes and decodes the typed fields of a packet body as little-endian bytes at the inherited
 * read and write positions. Floating-point values travel as the bits of an integer of the same
 * size, and text fills a slot whose length the caller gives. AppendWire puts the header in front
 * of the stored bytes.
 */
#include "hall/net/packet.h"

#include <algorithm>
#include <bit>

#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"

const std::array<const char*, kPacketFieldCount> kPacketFieldNames = {"UINT8", "UINT16",   "UINT32", "INT8",
                                                                      "INT16", "INT32",    "NUMBER", "ACHAR",
                                                                      "WCHAR", "GAMECODE", "DOUBLE", "TIME"};

namespace {

// Clamping before the cast keeps a negative length from becoming a huge size: -5 gives 0, and 5000
// with a limit of 4096 gives 4096.
std::size_t ClampLength(std::int32_t length, std::int32_t most) {
  return static_cast<std::size_t>(std::clamp(length, 0, most));
}

}  // namespace

void CVXPacket::AppendUInt16(std::uint16_t value) {
  std::uint8_t bytes[2];
  platform::WriteU16(bytes, value);
  Write(bytes, sizeof bytes);
}

void CVXPacket::AppendUInt32(std::uint32_t value) {
  std::uint8_t bytes[4];
  platform::WriteU32(bytes, value);
  Write(bytes, sizeof bytes);
}

void CVXPacket::AppendUInt64(std::uint64_t value) {
  std::uint8_t bytes[8];
  platform::WriteU64(bytes, value);
  Write(bytes, sizeof bytes);
}

void CVXPacket::AppendFloat(float value) {
  AppendUInt32(std::bit_cast<std::uint32_t>(value));
}

void CVXPacket::AppendDouble(double value) {
  AppendUInt64(std::bit_cast<std::uint64_t>(value));
}

void CVXPacket::AppendText(std::string_view text, std::int32_t length, bool addZero) {
  const std::size_t slot = ClampLength(length, INT32_MAX);
  // Without a zero byte find returns npos, and min turns that into the full size.
  const std::size_t textLength = std::min(text.find('\0'), text.size());
  const std::size_t copied = std::min(slot, textLength);
  // Taken before WriteZeros moves the position, since the text is then copied over the zeros. With
  // length 4 and addZero, "ab" becomes 61 62 00 00 00, and "abcdef" keeps only "abcd" before its
  // zero.
  const std::size_t start = WritePos();
  if (!WriteZeros(slot + (addZero ? 1 : 0))) return;
  std::copy_n(text.data(), copied, MutableBytes().data() + start);
}

void CVXPacket::AppendWideText(std::u16string_view text, std::int32_t length, bool addZero) {
  // The limit keeps the byte count 2 * (slot + 1) at 2147483646 or less, so it cannot overflow
  // even a 32-bit size.
  const std::size_t slot = ClampLength(length, INT32_MAX / 2 - 1);
  const std::size_t textLength = std::min(text.find(u'\0'), text.size());
  const std::size_t copied = std::min(slot, textLength);
  const std::size_t start = WritePos();
  if (!WriteZeros(2 * (slot + (addZero ? 1 : 0)))) return;
  std::uint8_t* at = MutableBytes().data() + start;
  for (std::size_t i = 0; i < copied; ++i) platform::WriteU16(at + 2 * i, text[i]);
}

std::uint8_t CVXPacket::ReadUInt8() {
  std::uint8_t value;
  Read(&value, 1);
  return value;
}

std::uint16_t CVXPacket::ReadUInt16() {
  std::uint8_t bytes[2];
  Read(bytes, sizeof bytes);
  return platform::ReadU16(bytes);
}

std::uint32_t CVXPacket::ReadUInt32() {
  std::uint8_t bytes[4];
  Read(bytes, sizeof bytes);
  return platform::ReadU32(bytes);
}

std::uint64_t CVXPacket::ReadUInt64() {
  std::uint8_t bytes[8];
  Read(bytes, sizeof bytes);
  return platform::ReadU64(bytes);
}

float CVXPacket::ReadFloat() {
  return std::bit_cast<float>(ReadUInt32());
}

double CVXPacket::ReadDouble() {
  return std::bit_cast<double>(ReadUInt64());
}

std::string CVXPacket::ReadText(std::int32_t length) {
  std::string text(ClampLength(length, kMaxTextRead), '\0');
  Read(text.data(), text.size());
  return text;
}

std::u16string CVXPacket::ReadWideText(std::int32_t length) {
  const std::size_t units = ClampLength(length, kMaxWideTextRead);
  std::u16string text;
  text.reserve(units);
  bool ended = false;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint16_t unit = ReadUInt16();
    // Units after the first zero are still read, only not kept, so the position moves past the
    // whole slot. Four units 'A', 0, 'B', 'C' return "A" and advance 8 bytes.
    ended = ended || unit == 0;
    if (!ended) text.push_back(static_cast<char16_t>(unit));
  }
  return text;
}

void CVXPacket::AppendWire(commlib::Buffer& buffer) const {
  std::uint8_t header[commlib::kHeaderSize];
  platform::WriteI32(header, command_);
  // The size is that of the whole storage; neither position affects what is sent.
  platform::WriteU32(header + 4, static_cast<std::uint32_t>(Size()));
  buffer.AddData(header, sizeof header);
  buffer.AddData(Bytes().data(), Size());
}
