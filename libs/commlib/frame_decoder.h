// Splits a TCP byte stream into whole packets: an 8-byte header (command, body length, both little-endian
// 32-bit) and the body. Knows nothing of sockets: bytes in, packets out, fed by the socket, tests and
// fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace commlib {

inline constexpr std::size_t kHeaderSize = 8;
// A body longer than this (or a negative length) is not a packet of this protocol: the stream is broken.
inline constexpr std::int32_t kMaxBodyLength = 4 * 1024 * 1024;

class FrameDecoder {
 public:
  enum class Result { kPacket, kNeedMore, kBad };

  // Consumes bytes from the front of `input`. kPacket: `packet` holds one whole packet (header and body),
  // valid until the next call; call again with the rest of `input`. kNeedMore: all of `input` was taken and
  // kept. kBad: the header held a body length outside 0..kMaxBodyLength; the decoder stays bad.
  Result Next(std::span<const std::uint8_t>& input, std::span<const std::uint8_t>& packet);

  // Forgets any partial packet and a bad state, for a new connection.
  void Reset();

  // Lowers (or restores) the longest body a header may announce, at most kMaxBodyLength; a server holds
  // a peer it does not know yet to a short one.
  void SetMaxBodyLength(std::int32_t length);
  // True while a packet has begun to arrive but is not whole yet.
  bool HasPartial() const { return !pendingDelivered_ && !pending_.empty(); }

 private:
  // The body length of a complete header, or -1 when it is outside 0..maxBodyLength_.
  std::int64_t BodyLength(const std::uint8_t* header) const;

  std::vector<std::uint8_t> pending_;  // a packet split across reads, header first
  bool pendingDelivered_ = false;      // pending_ was handed out and is cleared on the next call
  bool bad_ = false;
  std::int32_t maxBodyLength_ = kMaxBodyLength;
};

}  // namespace commlib
