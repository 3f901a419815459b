/*
 * Checks FrameDecoder against streams built in memory. Packet encodes one packet, and Decode feeds
 * a stream in chunks of a chosen size, calling Next until it asks for more. The later tests call
 * the decoder directly, where the state between two calls matters.
 */
#include "libs/commlib/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/little_endian.h"

namespace commlib {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The body length sizes the vector and so must not be negative; tests that need a bad length write
// it into a header by hand. Packet(5, 1, 7) gives 9 bytes: the header and one byte of 7.
Bytes Packet(std::int32_t command, std::int32_t bodyLength, std::uint8_t fill) {
  Bytes bytes(kHeaderSize + static_cast<std::size_t>(bodyLength), fill);
  platform::WriteI32(bytes.data(), command);
  platform::WriteI32(bytes.data() + 4, bodyLength);
  return bytes;
}

// Feeds `stream` in pieces of `chunk` bytes and collects every packet; `bad` tells whether the decoder gave
// up.
std::vector<Bytes> Decode(const Bytes& stream, std::size_t chunk, bool* bad = nullptr) {
  FrameDecoder decoder;
  std::vector<Bytes> packets;
  // `chunk` must be above zero, or `at` would never advance. The last piece may be shorter.
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    std::span<const std::uint8_t> input(stream.data() + at, std::min(chunk, stream.size() - at));
    std::span<const std::uint8_t> packet;
    // One chunk can hold several packets, so Next is called again until it reports that the input
    // is used up.
    for (;;) {
      const FrameDecoder::Result result = decoder.Next(input, packet);
      if (result == FrameDecoder::Result::kPacket) {
        // The bytes are copied because the span is valid only until the next call.
        packets.emplace_back(packet.begin(), packet.end());
        continue;
      }
      if (result == FrameDecoder::Result::kBad) {
        if (bad != nullptr) *bad = true;
        return packets;
      }
      EXPECT_TRUE(input.empty()) << "need-more takes all of the input";
      break;
    }
  }
  return packets;
}

TEST(FrameDecoderTest, GivesTheSamePacketsForEverySplitAndCoalescing) {
  const std::vector<Bytes> sent = {Packet(300, 0, 0), Packet(5, 1, 7), Packet(-2, 4, 0xAB),
                                   Packet(9, 1000, 0x5C), Packet(3, 271, 0x11)};
  Bytes stream;
  for (const Bytes& packet : sent) stream.insert(stream.end(), packet.begin(), packet.end());

  // The stream is 1316 bytes long. Sizes 7, 8 and 9 fall around the 8-byte header, 1007 is one
  // byte short of the largest packet, and the full size delivers all five packets in one piece.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{8},
                            std::size_t{9}, std::size_t{100}, std::size_t{1007}, stream.size()}) {
    bool bad = false;
    EXPECT_EQ(Decode(stream, chunk, &bad), sent) << "chunk " << chunk;
    EXPECT_FALSE(bad);
  }
}

TEST(FrameDecoderTest, HoldsBackAnIncompletePacket) {
  const Bytes packet = Packet(7, 20, 1);
  // The packet has 28 bytes: the cuts leave a header one byte short, a header with no body, and a
  // packet lacking only its last byte.
  for (std::size_t cut : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{27}}) {
    const Bytes partial(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_TRUE(Decode(partial, partial.size()).empty()) << cut;
  }
}

TEST(FrameDecoderTest, RefusesNegativeAndOversizedBodyLengths) {
  struct Case {
    std::int32_t length;
    bool bad;
  };
  // The largest allowed length is not bad, but it yields no packet either, since only the header
  // is ever sent.
  const Case cases[] = {
      {-1, true}, {INT32_MIN, true}, {kMaxBodyLength + 1, true}, {INT32_MAX, true}, {kMaxBodyLength, false}};
  for (const Case& c : cases) {
    Bytes header(kHeaderSize);
    platform::WriteI32(header.data(), 1);
    platform::WriteI32(header.data() + 4, c.length);
    // Pieces of 3 make the decoder gather the header (3 + 3 + 2 bytes), while a piece of 8 is
    // judged in place, so both paths must refuse the length.
    for (std::size_t chunk : {std::size_t{3}, kHeaderSize}) {
      bool bad = false;
      EXPECT_TRUE(Decode(header, chunk, &bad).empty());
      EXPECT_EQ(bad, c.bad) << c.length << " in chunks of " << chunk;
    }
  }
}

TEST(FrameDecoderTest, StaysBadUntilReset) {
  FrameDecoder decoder;
  Bytes header(kHeaderSize);
  platform::WriteI32(header.data() + 4, -5);
  std::span<const std::uint8_t> input(header);
  std::span<const std::uint8_t> packet;
  EXPECT_EQ(decoder.Next(input, packet), FrameDecoder::Result::kBad);

  const Bytes good = Packet(1, 0, 0);
  std::span<const std::uint8_t> next(good);
  EXPECT_EQ(decoder.Next(next, packet), FrameDecoder::Result::kBad);
  decoder.Reset();
  // The refused call took nothing from `next`, so the same span still holds the whole packet.
  EXPECT_EQ(decoder.Next(next, packet), FrameDecoder::Result::kPacket);
  EXPECT_EQ(Bytes(packet.begin(), packet.end()), good);
}

TEST(FrameDecoderTest, ALoweredLimitRefusesLongerBodiesAndTellsAPacketHalfArrived) {
  struct Case {
    std::int32_t limit;
    std::int32_t length;
    bool bad;
  };
  // The pairs lie on both sides of each limit. The last one asks for more than kMaxBodyLength and
  // is held to it, so a body one byte longer is still refused.
  const Case cases[] = {{100, 100, false},
                        {100, 101, true},
                        {0, 0, false},
                        {0, 1, true},
                        {kMaxBodyLength + 5, kMaxBodyLength + 1, true}};
  for (const Case& c : cases) {
    FrameDecoder decoder;
    decoder.SetMaxBodyLength(c.limit);
    const Bytes header = Packet(1, 0, 0);
    Bytes announced = header;
    platform::WriteI32(announced.data() + 4, c.length);
    // Five bytes include only the first byte of the length, so even a length that will be refused
    // gives kNeedMore here.
    std::span<const std::uint8_t> input(announced.data(), 5);
    std::span<const std::uint8_t> packet;
    EXPECT_EQ(decoder.Next(input, packet), FrameDecoder::Result::kNeedMore);
    EXPECT_TRUE(decoder.HasPartial());
    input = std::span<const std::uint8_t>(announced.data() + 5, kHeaderSize - 5);
    const FrameDecoder::Result result = decoder.Next(input, packet);
    EXPECT_EQ(result == FrameDecoder::Result::kBad, c.bad) << c.limit << " " << c.length;
    if (c.length == 0 && !c.bad) {
      EXPECT_EQ(result, FrameDecoder::Result::kPacket);
      // This call has no input; it drops the packet already delivered, after which nothing counts
      // as partial.
      EXPECT_EQ(decoder.Next(input, packet), FrameDecoder::Result::kNeedMore);
      EXPECT_FALSE(decoder.HasPartial());
    }
  }
}

}  // namespace
}  // namespace commlib
