// CVXPlayer: the record of the logged-in player: 271 packed bytes copied unchanged from the login reply, so
// that every field keeps its fixed offset. Read and written field by field with little-endian helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CVXPlayer {
 public:
  static constexpr std::size_t kSize = 271;

  // Field offsets of the record.
  static constexpr std::size_t kServerTime = 0;  // 8 x 16-bit: year, month, day of week, day, h, m, s, ms
  static constexpr std::size_t kUserId = 17;
  static constexpr std::size_t kSex = 21;
  static constexpr std::size_t kType = 22;
  static constexpr std::size_t kLevel = 23;
  static constexpr std::size_t kMoney = 24;
  static constexpr std::size_t kCharm = 28;
  static constexpr std::size_t kAccountName = 32;  // 13 UTF-16 units
  static constexpr std::size_t kNickName = 58;     // 13 units
  static constexpr std::size_t kDistrict = 84;     // 7 units
  static constexpr std::size_t kDescription = 98;  // 21 units
  static constexpr std::size_t kCodeId = 140;      // 33 units
  static constexpr std::size_t kOnlineTime = 206;
  static constexpr std::size_t kTimeToNextLevel = 210;
  static constexpr std::size_t kCondition = 214;
  static constexpr std::size_t kHead = 218;
  static constexpr std::size_t kSecondMoney = 219;
  static constexpr std::size_t kGold = 223;
  static constexpr std::size_t kCoin = 227;
  static constexpr std::size_t kSecondGold = 231;
  static constexpr std::size_t kSecondCoin = 235;
  static constexpr std::size_t kSecondHead = 239;
  static constexpr std::size_t kBoard = 240;
  static constexpr std::size_t kChat = 241;
  static constexpr std::size_t kJoin = 242;
  static constexpr std::size_t kDescriptionType = 243;
  static constexpr std::size_t kGameTime = 244;
  static constexpr std::size_t kCode = 248;  // 7 units
  static constexpr std::size_t kAddressLimit = 262;
  static constexpr std::size_t kLowerLimit = 263;
  static constexpr std::size_t kUpperLimit = 267;

  virtual ~CVXPlayer() = default;

  // Copies up to kSize bytes over the record; bytes beyond a short source become zero.
  void Assign(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t, kSize> Bytes() const { return bytes_; }

  std::uint8_t GetU8(std::size_t offset) const;
  std::uint16_t GetU16(std::size_t offset) const;
  std::int32_t GetI32(std::size_t offset) const;
  void SetU8(std::size_t offset, std::uint8_t value);
  void SetI32(std::size_t offset, std::int32_t value);

  // A text slot of `units` UTF-16 units, up to its first zero unit.
  std::u16string GetText(std::size_t offset, std::size_t units) const;
  // Writes at most units - 1 characters and a terminator; the rest of the slot is zero-filled.
  void SetText(std::size_t offset, std::size_t units, std::u16string_view text);

  std::int32_t UserId() const { return GetI32(kUserId); }
  std::u16string NickName() const { return GetText(kNickName, 13); }
  std::u16string CodeId() const { return GetText(kCodeId, 33); }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};
