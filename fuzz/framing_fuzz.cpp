// The framing decoder over arbitrary bytes cut into arbitrary pieces: every packet it gives must be whole and
// the same packets must come out however the stream is cut.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"

namespace {

// Decodes `stream` in pieces whose sizes cycle through `cuts`; collects the packets, stops at a bad header.
std::vector<std::vector<std::uint8_t>> Decode(std::span<const std::uint8_t> stream,
                                              std::span<const std::uint8_t> cuts, bool& bad) {
  commlib::FrameDecoder decoder;
  std::vector<std::vector<std::uint8_t>> packets;
  std::size_t at = 0, cut = 0;
  while (at < stream.size()) {
    const std::size_t piece = cuts.empty() ? stream.size() : 1 + cuts[cut++ % cuts.size()];
    std::span<const std::uint8_t> input = stream.subspan(at, std::min(piece, stream.size() - at));
    at += input.size();
    std::span<const std::uint8_t> packet;
    for (;;) {
      const commlib::FrameDecoder::Result result = decoder.Next(input, packet);
      if (result == commlib::FrameDecoder::Result::kBad) {
        bad = true;
        return packets;
      }
      if (result == commlib::FrameDecoder::Result::kNeedMore) break;
      if (packet.size() < commlib::kHeaderSize ||
          packet.size() !=
              commlib::kHeaderSize + static_cast<std::size_t>(platform::ReadI32(packet.data() + 4))) {
        std::abort();
      }
      packets.emplace_back(packet.begin(), packet.end());
    }
  }
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte says how many of the following bytes choose the piece sizes; the rest is the stream.
  const std::size_t cutCount = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::span<const std::uint8_t> cuts(data + 1, cutCount);
  const std::span<const std::uint8_t> stream(data + 1 + cutCount, size - 1 - cutCount);
  bool badCut = false, badWhole = false;
  if (Decode(stream, cuts, badCut) != Decode(stream, {}, badWhole) || badCut != badWhole) std::abort();
  return 0;
}
