// The player record's fields by their script keys, for the player table of the scripts and the script
// runner's player file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hall/core/player.h"

struct PlayerField {
  enum Kind { kUnsigned8, kSigned8, kUnsigned16, kSigned32, kText };

  const char* key;
  std::size_t offset;
  Kind kind;
  std::size_t units = 0;  // text slot size in UTF-16 units
};

// Every field shown to scripts, in record order. The condition is read as "BCondition".
std::span<const PlayerField> PlayerFields();
// The field of that key (exact case), or null.
const PlayerField* FindPlayerField(std::string_view key);

// Sets a numeric field from decimal text (platform::ParseDecimal, cut to the field's width) or a text field
// from UTF-16 text (cut to its slot).
void SetPlayerNumber(CVXPlayer& player, const PlayerField& field, std::string_view decimal);
void SetPlayerText(CVXPlayer& player, const PlayerField& field, std::u16string_view text);
