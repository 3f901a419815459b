// Building and reading the bodies the development server exchanges: little-endian numbers, UTF-16 and ANSI
// texts in fixed slots, all read with bounds (a short body reads as zeros).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace vxserver {

class MessageWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    Grow(2);
    platform::WriteU16(End(2), value);
  }
  void I32(std::int32_t value) {
    Grow(4);
    platform::WriteI32(End(4), value);
  }
  // A slot of `units` UTF-16 units, zero-filled behind the text; a longer text is cut.
  void WideSlot(std::u16string_view text, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) U16(i < text.size() ? text[i] : 0);
  }
  void Bytes(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void AnsiSlot(std::string_view text, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }

  const std::vector<std::uint8_t>& Body() const { return bytes_; }
  // Header (command, body length) and body.
  std::vector<std::uint8_t> Packet(std::int32_t command) const;

 private:
  void Grow(std::size_t n) { bytes_.resize(bytes_.size() + n); }
  std::uint8_t* End(std::size_t n) { return bytes_.data() + bytes_.size() - n; }
  std::vector<std::uint8_t> bytes_;
};

// Readers at fixed offsets of a body.
std::uint8_t BodyU8(std::span<const std::uint8_t> body, std::size_t offset);
std::int32_t BodyI32(std::span<const std::uint8_t> body, std::size_t offset);
// UTF-16 text of at most `units` units from `offset`, up to its first zero unit or the body's end.
std::u16string BodyWide(std::span<const std::uint8_t> body, std::size_t offset, std::size_t units);
// 8-bit text from `offset` up to its first zero byte or the body's end.
std::string BodyAnsi(std::span<const std::uint8_t> body, std::size_t offset);

}  // namespace vxserver
