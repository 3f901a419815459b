/*
 * Checks the packet's buffer directly in C++: positions, size, text and number fields, and the
 * bytes appended for sending. Most checks compare exact bytes, so they pin the wire layout as well
 * as the values. Reading and writing have separate positions, so a test can append and then read
 * from 0 at once, but has to set a position back to visit a place again.
 */
#include "hall/net/packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const CByteBuffer& buffer) {
  return Bytes(buffer.Bytes().begin(), buffer.Bytes().end());
}

TEST(ByteBufferTest, SizeIsTheFurthestExtentEverWritten) {
  CVXPacket packet(100, 0);
  EXPECT_EQ(packet.Size(), 0u);
  packet.AppendUInt16(0x0102);
  EXPECT_EQ(packet.Size(), 2u);
  EXPECT_EQ(packet.WritePos(), 2u);

  CVXPacket gap(1, 0);
  gap.SetWritePos(10);
  // Moving the position does not grow the packet; this append does, giving 10 zero bytes and the
  // new one, 11 in all.
  gap.AppendUInt8(0xAA);
  Bytes expected(11, 0);
  expected[10] = 0xAA;
  EXPECT_EQ(BytesOf(gap), expected);

  CVXPacket six(1, 0);
  six.AppendUInt32(0x04030201);
  six.AppendUInt16(0x0605);
  // Going back to 0 and writing two bytes replaces only the first two of six; the size does not
  // shrink to the new write position.
  six.SetWritePos(0);
  six.AppendUInt16(0xFFEE);
  EXPECT_EQ(BytesOf(six), (Bytes{0xEE, 0xFF, 3, 4, 5, 6}));
}

TEST(ByteBufferTest, ReadsPastTheEndGiveZerosAndStillAdvance) {
  CVXPacket packet(1, 0);
  packet.AppendUInt16(0xBEEF);
  // 0xBEEF is stored as EF BE, so from position 1 only BE is left. The three missing bytes count
  // as zeros, and the position still moves by four, to 5, beyond the size of 2.
  packet.SetReadPos(1);
  EXPECT_EQ(packet.ReadUInt32(), 0xBEu);
  EXPECT_EQ(packet.ReadPos(), 5u);
  EXPECT_EQ(packet.ReadUInt8(), 0);
  packet.SetReadPos(0xFFFFFFF0u);
  EXPECT_EQ(packet.ReadUInt64(), 0u);
}

TEST(ByteBufferTest, AWriteBeyondTheSizeLimitWritesNothing) {
  CVXPacket packet(1, 0);
  packet.AppendUInt8(7);
  packet.SetWritePos(static_cast<std::uint32_t>(CByteBuffer::kMaxSize));
  packet.AppendUInt8(1);
  // In 32 bits, 0xFFFFFFFF + 4 wraps to 3, which would look like a place inside the packet. The
  // write has to be refused with the position left where it was.
  packet.SetWritePos(0xFFFFFFFFu);
  packet.AppendUInt32(1);
  EXPECT_EQ(packet.Size(), 1u);
  EXPECT_EQ(packet.WritePos(), 0xFFFFFFFFu);
  packet.SetWritePos(1);
  // The length plus its terminator is one more than INT32_MAX. The whole field is refused, so not
  // even the three letters arrive.
  packet.AppendText("abc", INT32_MAX, true);
  EXPECT_EQ(packet.Size(), 1u);
}

TEST(PacketTest, TextFieldsFollowTheirLengthRules) {
  struct Case {
    const char* name;
    std::string_view text;
    std::int32_t length;
    Bytes wire;
  };
  // Every expected wire is max(length, 0) + 1 bytes long: "ab" with length 4 gives two letters,
  // two zeros of fill and the terminator. The text with an inner zero needs its explicit size of
  // 3, or the view would end at that zero before reaching the packet.
  const Case cases[] = {
      {"exact length adds the terminator", "abc", 3, {0x61, 0x62, 0x63, 0}},
      {"shorter length cuts", "abcdef", 2, {0x61, 0x62, 0}},
      {"longer length zero-fills", "ab", 4, {0x61, 0x62, 0, 0, 0}},
      {"text ends at its first zero byte", std::string_view("a\0b", 3), 3, {0x61, 0, 0, 0}},
      {"negative length writes the terminator only", "abc", -5, {0}},
  };
  for (const Case& c : cases) {
    CVXPacket packet(1, 0);
    packet.AppendText(c.text, c.length, true);
    EXPECT_EQ(BytesOf(packet), c.wire) << c.name;
  }

  CVXPacket wide(1, 0);
  wide.AppendWideText(u"abc", 3, true);
  EXPECT_EQ(BytesOf(wide), (Bytes{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  // Length 2 takes (2 + 1) * 2 = 6 bytes after the first 8, hence size 14. The character's low
  // byte, 2D, comes first.
  wide.AppendWideText(u"\u4e2d", 2, true);
  EXPECT_EQ(wide.Size(), 14u);
  EXPECT_EQ(wide.Bytes()[8], 0x2D);
  EXPECT_EQ(wide.Bytes()[9], 0x4E);
}

TEST(PacketTest, TextReadsKeepZerosOrStopAtThem) {
  CVXPacket packet(1, 0);
  packet.AppendText("abc", 3, true);
  EXPECT_EQ(packet.ReadText(4), std::string("abc\0", 4));
  packet.SetReadPos(0);
  // The result has the full capped length although the packet holds four bytes, because the rest
  // is read as zeros.
  EXPECT_EQ(packet.ReadText(10000).size(), static_cast<std::size_t>(CVXPacket::kMaxTextRead));
  packet.SetReadPos(0);
  EXPECT_EQ(packet.ReadText(-1), "");
  EXPECT_EQ(packet.ReadPos(), 0u);

  CVXPacket wide(1, 0);
  wide.AppendWideText(u"xy", 4, true);
  EXPECT_EQ(wide.ReadWideText(5), u"xy");
  // The text stops at the first zero unit, but the position passes all 5 units, 10 bytes, so the
  // next field is read from its right place.
  EXPECT_EQ(wide.ReadPos(), 10u);
}

TEST(PacketTest, NumbersAreLittleEndianAndFloatsKeepTheirPrecision) {
  CVXPacket packet(1, 0);
  packet.AppendUInt32(0xFFFFFFFFu);
  packet.AppendFloat(0.1f);
  packet.AppendDouble(0.1);
  packet.AppendUInt16(0x1234);
  EXPECT_EQ(packet.Bytes()[0], 0xFF);
  // Offset 16 is 4 + 4 + 8, just behind the integer, the float and the double.
  EXPECT_EQ(packet.Bytes()[16], 0x34);
  EXPECT_EQ(static_cast<std::int32_t>(packet.ReadUInt32()), -1);
  EXPECT_EQ(packet.ReadFloat(), 0.1f);
  EXPECT_EQ(packet.ReadDouble(), 0.1);
  EXPECT_EQ(packet.ReadUInt16(), 0x1234);
}

TEST(PacketTest, WireFormIsHeaderAndBodyAndLeavesThePacketAlone) {
  CVXPacket packet(300, 0);
  packet.SetWritePos(2);
  packet.AppendUInt16(7);
  packet.SetReadPos(1);
  commlib::Buffer buffer;
  packet.AppendWire(buffer);
  packet.AppendWire(buffer);
  // 300 is 0x012C, so the command goes out as 2C 01 0 0. The body length 4 follows in four bytes,
  // then the body: two zero bytes of gap and 7 as 16 bits.
  const Bytes one = {0x2C, 0x01, 0, 0, 4, 0, 0, 0, 0, 0, 7, 0};
  Bytes twice = one;
  twice.insert(twice.end(), one.begin(), one.end());
  EXPECT_EQ(Bytes(buffer.Used().begin(), buffer.Used().end()), twice);
  EXPECT_EQ(packet.ReadPos(), 1u);
  EXPECT_EQ(packet.WritePos(), 4u);
}

}  // namespace
