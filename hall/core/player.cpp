/*
 * Reads and writes numbers and texts at byte offsets of a fixed 271-byte record, low byte first.
 * The wider accessors are built on GetU8 and SetU8, which hold the range check: a byte past the
 * end reads as 0 and is dropped on writing. Working byte by byte also allows odd offsets such as
 * kUserId at 17.
 */
#include "hall/core/player.h"

#include <algorithm>

void CVXPlayer::Assign(std::span<const std::uint8_t> bytes) {
  // Cleared first, so a short source leaves nothing of the previous player behind.
  bytes_.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), bytes_.begin());
}

std::uint8_t CVXPlayer::GetU8(std::size_t offset) const {
  return offset < kSize ? bytes_[offset] : 0;
}

std::uint16_t CVXPlayer::GetU16(std::size_t offset) const {
  return static_cast<std::uint16_t>(GetU8(offset) | GetU8(offset + 1) << 8);
}

std::int32_t CVXPlayer::GetI32(std::size_t offset) const {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{GetU8(offset + i)} << (8 * i);
  return static_cast<std::int32_t>(value);
}

void CVXPlayer::SetU8(std::size_t offset, std::uint8_t value) {
  if (offset < kSize) bytes_[offset] = value;
}

void CVXPlayer::SetI32(std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) SetU8(offset + i, static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::u16string CVXPlayer::GetText(std::size_t offset, std::size_t units) const {
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = GetU16(offset + 2 * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

void CVXPlayer::SetText(std::size_t offset, std::size_t units, std::u16string_view text) {
  if (units == 0) return;
  for (std::size_t i = 0; i < units; ++i) {
    // The last unit is always zero: in a slot of 7, a text of 10 characters keeps its first 6.
    const char16_t unit = i + 1 < units && i < text.size() ? text[i] : u'\0';
    SetU8(offset + 2 * i, static_cast<std::uint8_t>(unit & 0xff));
    SetU8(offset + 2 * i + 1, static_cast<std::uint8_t>(unit >> 8));
  }
}
