/*
 * Maps the scripts' key names to places in the player record, so that callers can list, find and
 * set fields without knowing offsets. One constant table drives it all: FindPlayerField returns an
 * entry, and the setters use its offset, kind and size to choose the CVXPlayer call. Each setter
 * ignores fields of the other sort, so a number never lands in a text slot, nor a text in a
 * number.
 */
#include "hall/core/player_fields.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace {

using K = PlayerField::Kind;

// Kind and units must match the distance to the next field, or a write spills into the neighbour:
// SYLName at 32 with 13 units of 2 bytes ends at 58, where NickName starts. The first eight
// entries are the 16-bit parts of kServerTime, which begins at 0.
constexpr std::array kFields = {
    PlayerField{"SysTimeYear", 0, K::kUnsigned16},
    PlayerField{"SysTimeMonth", 2, K::kUnsigned16},
    PlayerField{"SysTimeDayOfWeek", 4, K::kUnsigned16},
    PlayerField{"SysTimeDay", 6, K::kUnsigned16},
    PlayerField{"SysTimeHour", 8, K::kUnsigned16},
    PlayerField{"SysTimeMinute", 10, K::kUnsigned16},
    PlayerField{"SysTimeSecond", 12, K::kUnsigned16},
    PlayerField{"SysTimeMilliseconds", 14, K::kUnsigned16},
    PlayerField{"SYLID", CVXPlayer::kUserId, K::kSigned32},
    PlayerField{"Sex", CVXPlayer::kSex, K::kUnsigned8},
    PlayerField{"Type", CVXPlayer::kType, K::kUnsigned8},
    PlayerField{"Level", CVXPlayer::kLevel, K::kUnsigned8},
    PlayerField{"Money", CVXPlayer::kMoney, K::kSigned32},
    PlayerField{"Charm", CVXPlayer::kCharm, K::kSigned32},
    PlayerField{"SYLName", CVXPlayer::kAccountName, K::kText, 13},
    PlayerField{"NickName", CVXPlayer::kNickName, K::kText, 13},
    PlayerField{"District", CVXPlayer::kDistrict, K::kText, 7},
    PlayerField{"Description", CVXPlayer::kDescription, K::kText, 21},
    PlayerField{"CodeID", CVXPlayer::kCodeId, K::kText, 33},
    PlayerField{"OnLinTime", CVXPlayer::kOnlineTime, K::kSigned32},
    PlayerField{"RisLevTime", CVXPlayer::kTimeToNextLevel, K::kSigned32},
    PlayerField{"BCondition", CVXPlayer::kCondition, K::kSigned32},
    PlayerField{"Head", CVXPlayer::kHead, K::kSigned8},
    PlayerField{"SMoney", CVXPlayer::kSecondMoney, K::kSigned32},
    PlayerField{"Gold", CVXPlayer::kGold, K::kSigned32},
    PlayerField{"Coin", CVXPlayer::kCoin, K::kSigned32},
    PlayerField{"SGold", CVXPlayer::kSecondGold, K::kSigned32},
    PlayerField{"SCoin", CVXPlayer::kSecondCoin, K::kSigned32},
    PlayerField{"SHead", CVXPlayer::kSecondHead, K::kUnsigned8},
    PlayerField{"Board", CVXPlayer::kBoard, K::kUnsigned8},
    PlayerField{"Chat", CVXPlayer::kChat, K::kUnsigned8},
    PlayerField{"Join", CVXPlayer::kJoin, K::kUnsigned8},
    PlayerField{"DesType", CVXPlayer::kDescriptionType, K::kUnsigned8},
    PlayerField{"GameTime", CVXPlayer::kGameTime, K::kSigned32},
    PlayerField{"Code", CVXPlayer::kCode, K::kText, 7},
    PlayerField{"IPLimit", CVXPlayer::kAddressLimit, K::kUnsigned8},
    PlayerField{"LowLimit", CVXPlayer::kLowerLimit, K::kSigned32},
    PlayerField{"HighLimit", CVXPlayer::kUpperLimit, K::kSigned32},
};

}  // namespace

std::span<const PlayerField> PlayerFields() {
  return kFields;
}

const PlayerField* FindPlayerField(std::string_view key) {
  const auto found = std::find_if(kFields.begin(), kFields.end(),
                                  [key](const PlayerField& field) { return key == field.key; });
  // The pointer leads into the constant table, so it stays valid for the whole run and the caller
  // must not free it. Callers have to check for null before passing the field to a setter.
  return found != kFields.end() ? &*found : nullptr;
}

void SetPlayerNumber(CVXPlayer& player, const PlayerField& field, std::string_view decimal) {
  // Unsigned, so that cutting to a narrower field simply keeps the low bits: 300 becomes 300 - 256
  // = 44 in a byte, and 70000 becomes 70000 - 65536 = 4464 in 16 bits.
  const auto value = static_cast<std::uint32_t>(platform::ParseDecimal(decimal));
  switch (field.kind) {
    // Both byte kinds store the same bits; the sign matters only to whoever reads the field.
    case K::kUnsigned8:
    case K::kSigned8:
      player.SetU8(field.offset, static_cast<std::uint8_t>(value));
      break;
    case K::kUnsigned16:
      // CVXPlayer has no 16-bit setter, so the two bytes go in separately, low byte first as
      // GetU16 expects.
      player.SetU8(field.offset, static_cast<std::uint8_t>(value));
      player.SetU8(field.offset + 1, static_cast<std::uint8_t>(value >> 8));
      break;
    case K::kSigned32:
      player.SetI32(field.offset, static_cast<std::int32_t>(value));
      break;
    case K::kText:
      break;
  }
}

void SetPlayerText(CVXPlayer& player, const PlayerField& field, std::u16string_view text) {
  if (field.kind == K::kText) player.SetText(field.offset, field.units, text);
}
