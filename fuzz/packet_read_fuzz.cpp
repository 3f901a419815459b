// CVXPacket reads and writes driven by the input: positions anywhere, lengths of any sign and size, reads
// past the end. Nothing may read or write outside the storage or grow it beyond its limit.
#include <cstdint>
#include <cstdlib>

#include "hall/net/packet.h"
#include "libs/commlib/frame_decoder.h"
#include "platform/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte is the body length (at most the rest of the input), then the body, then operations of
  // 6 bytes each: an operation code, a 32-bit argument and a byte of value.
  const std::size_t bodyLength = std::min<std::size_t>(data[0], size - 1);
  CVXPacket packet(7, bodyLength);
  std::copy(data + 1, data + 1 + bodyLength, packet.MutableBytes().begin());
  for (std::size_t at = 1 + bodyLength; at + 6 <= size; at += 6) {
    const std::int32_t argument = platform::ReadI32(data + at + 1);
    const std::uint8_t value = data[at + 5];
    switch (data[at] % 14) {
      case 0:
        packet.SetReadPos(static_cast<std::uint32_t>(argument));
        break;
      case 1:
        packet.SetWritePos(static_cast<std::uint32_t>(argument) % (2 * CByteBuffer::kMaxSize));
        break;
      case 2:
        packet.ReadUInt8();
        break;
      case 3:
        packet.ReadUInt16();
        break;
      case 4:
        packet.ReadUInt32();
        break;
      case 5:
        packet.ReadDouble();
        break;
      case 6:
        packet.ReadText(argument);
        break;
      case 7:
        packet.ReadWideText(argument);
        break;
      case 8:
        packet.AppendUInt8(value);
        break;
      case 9:
        packet.AppendUInt32(static_cast<std::uint32_t>(argument));
        break;
      case 10:
        packet.AppendText("text", argument % 5000, true);
        break;
      case 11:
        packet.AppendWideText(u"wide", argument % 5000, true);
        break;
      case 12:
        packet.AppendDouble(argument);
        break;
      default: {
        commlib::Buffer wire;
        packet.AppendWire(wire);
        if (wire.GetUsed() != commlib::kHeaderSize + packet.Size()) std::abort();
        break;
      }
    }
    if (packet.Size() > CByteBuffer::kMaxSize) std::abort();
  }
  return 0;
}
