/*
 * Puts the eight-byte header of command and body length in front of a finished body, and reads
 * fields back out of a received body by byte offset. The readers check each access against the
 * body's end, so a missing number comes back as 0 and cannot be told from a real 0.
 */
#include "tools/vxserver/wire_message.h"

#include "libs/commlib/frame_decoder.h"

namespace vxserver {

std::vector<std::uint8_t> MessageWriter::Packet(std::int32_t command) const {
  std::vector<std::uint8_t> packet(commlib::kHeaderSize + bytes_.size());
  platform::WriteI32(packet.data(), command);
  platform::WriteI32(packet.data() + 4, static_cast<std::int32_t>(bytes_.size()));
  std::copy(bytes_.begin(), bytes_.end(), packet.begin() + commlib::kHeaderSize);
  return packet;
}

std::uint8_t BodyU8(std::span<const std::uint8_t> body, std::size_t offset) {
  return offset < body.size() ? body[offset] : 0;
}

// All four bytes must be there: in a 20-byte body offset 16 is read, offset 17 gives 0.
std::int32_t BodyI32(std::span<const std::uint8_t> body, std::size_t offset) {
  return offset + 4 <= body.size() ? platform::ReadI32(body.data() + offset) : 0;
}

std::u16string BodyWide(std::span<const std::uint8_t> body, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; i < units && offset + 2 * i + 2 <= body.size(); ++i) {
    const char16_t unit = platform::ReadU16(body.data() + offset + 2 * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::string BodyAnsi(std::span<const std::uint8_t> body, std::size_t offset) {
  std::string text;
  for (std::size_t i = offset; i < body.size() && body[i] != 0; ++i)
    text.push_back(static_cast<char>(body[i]));
  return text;
}

}  // namespace vxserver
