// The plain layout of config.db, the login dialog's account store:
//   count 1, count 1 name slots, count 2, count 2 name slots (13 UTF-16 units each), then a 140-byte tail:
//   save password, auto login, login kind (32 bits each), user name (13 units), password digest (33 units),
//   server name (16 units), server index (32 bits). The file holds these bytes enciphered.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vxstore {

inline constexpr std::size_t kNameSlotUnits = 13;
inline constexpr std::size_t kNameSlotBytes = 2 * kNameSlotUnits;
inline constexpr std::size_t kAccountTailBytes = 140;
inline constexpr std::size_t kShortestNameKept = 4;  // remembered names of 3 characters or fewer are dropped

struct AccountRecord {
  std::vector<std::u16string> kind0Names;  // account names for login kind 0
  std::vector<std::u16string> kind1Names;  // account names for the other login kind
  std::int32_t savePassword = 0;
  std::int32_t autoLogin = 0;
  std::int32_t loginKind = 0;
  std::array<char16_t, 13> userName{};
  std::array<char16_t, 33> passwordDigest{};
  std::array<char16_t, 16> serverName{};
  std::int32_t serverIndex = 0;
};

// Stores of a length that leaves 6 when divided by 26 have an old layout and are discarded.
bool IsOldAccountLayout(std::size_t length);

// Reads the plain bytes over `record`. A list whose count is read is replaced by the names read for it;
// reading stops at the first field that does not lie wholly inside `plain`, leaving that field and the ones
// after it as they were. Login kind and server index take only their lowest byte.
void ParseAccounts(std::span<const std::uint8_t> plain, AccountRecord& record);

// The plain bytes: 148 + 26 × (number of names) long; names longer than 12 units are cut to fit their slot.
std::vector<std::uint8_t> SerializeAccounts(const AccountRecord& record);

}  // namespace vxstore
