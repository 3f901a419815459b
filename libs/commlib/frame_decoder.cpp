/*
 * Cuts a byte stream that arrives in arbitrary pieces into packets, copying only those that are
 * split. Next takes a whole packet straight from the input, and otherwise gathers it in pending_
 * over several calls. A refused length sets bad_, which ends decoding until Reset.
 */
#include "libs/commlib/frame_decoder.h"

#include <algorithm>

#include "platform/little_endian.h"

namespace commlib {

std::int64_t FrameDecoder::BodyLength(const std::uint8_t* header) const {
  const std::int32_t length = platform::ReadI32(header + 4);
  return length < 0 || length > maxBodyLength_ ? -1 : length;
}

void FrameDecoder::SetMaxBodyLength(std::int32_t length) {
  // A negative limit becomes 0, which admits only empty bodies. A packet still being gathered is
  // judged by the new limit too, because Next checks its header again on each call.
  maxBodyLength_ = std::clamp(length, 0, kMaxBodyLength);
}

FrameDecoder::Result FrameDecoder::Next(std::span<const std::uint8_t>& input,
                                        std::span<const std::uint8_t>& packet) {
  if (bad_) return Result::kBad;
  // The span handed out last time points into pending_, so its bytes can be dropped only now.
  if (pendingDelivered_) {
    pending_.clear();
    pendingDelivered_ = false;
  }

  // Fast path: a whole packet at the front of the input is handed out in place, without a copy.
  if (pending_.empty() && input.size() >= kHeaderSize) {
    const std::int64_t body = BodyLength(input.data());
    if (body < 0) {
      bad_ = true;
      return Result::kBad;
    }
    const std::size_t total = kHeaderSize + static_cast<std::size_t>(body);
    if (input.size() >= total) {
      packet = input.first(total);
      input = input.subspan(total);
      return Result::kPacket;
    }
  }

  // Slow path: gather the header, then the body, across calls. Memory grows only with bytes that arrived.
  auto take = [&](std::size_t wanted) {
    const std::size_t n = std::min(wanted, input.size());
    pending_.insert(pending_.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
    input = input.subspan(n);
  };
  if (pending_.size() < kHeaderSize) {
    take(kHeaderSize - pending_.size());
    if (pending_.size() < kHeaderSize) return Result::kNeedMore;
  }
  const std::int64_t body = BodyLength(pending_.data());
  if (body < 0) {
    bad_ = true;
    return Result::kBad;
  }
  const std::size_t total = kHeaderSize + static_cast<std::size_t>(body);
  // This cannot wrap below zero: pending_ has only ever been filled up to the header or up to this
  // same total.
  take(total - pending_.size());
  if (pending_.size() < total) return Result::kNeedMore;
  packet = pending_;
  pendingDelivered_ = true;
  return Result::kPacket;
}

void FrameDecoder::Reset() {
  pending_.clear();
  pendingDelivered_ = false;
  bad_ = false;
}

}  // namespace commlib
