// VXGame: the player table, the options table and the screenshot of a part of the hall window.
#include <array>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/core/player_fields.h"
#include "hall/script/game_lua_parts.h"
#include "hall/script/main_wnd.h"
#include "libs/luabind/lua_helpers.h"
#include "platform/format.h"
#include "platform/text.h"

namespace vxgame {

namespace {

// The numeric fields scripts may change, by their keys; "Condition" writes the field read as "BCondition".
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kWritableNumbers = {{
    {"Sex", "Sex"},
    {"Level", "Level"},
    {"Money", "Money"},
    {"OnLinTime", "OnLinTime"},
    {"RisLevTime", "RisLevTime"},
    {"Condition", "BCondition"},
    {"Type", "Type"},
    {"Charm", "Charm"},
    {"Head", "Head"},
    {"SMoney", "SMoney"},
    {"Gold", "Gold"},
    {"Coin", "Coin"},
    {"SGold", "SGold"},
    {"SCoin", "SCoin"},
    {"Board", "Board"},
    {"DesType", "DesType"},
    {"GameTime", "GameTime"},
    {"IPLimit", "IPLimit"},
    {"LowLimit", "LowLimit"},
    {"HighLimit", "HighLimit"},
    {"Chat", "Chat"},
    {"Join", "Join"},
}};
// Counted in UTF-16 units after conversion from the code page, not in bytes of the script's text.
constexpr std::size_t kDescriptionCharacters = 20;
// OpationInfo reads szPass up to its first zero, so at least one zero has to follow these seven
// units.
constexpr std::size_t kPassCharacters = 7;

// Widens one numeric field to a Lua integer; the field's kind decides how many bytes are read and
// whether the sign is kept.
lua_Integer FieldValue(const CVXPlayer& player, const PlayerField& field) {
  switch (field.kind) {
    case PlayerField::kUnsigned8:
      return player.GetU8(field.offset);
    case PlayerField::kSigned8:
      // GetU8 gives the raw byte, so the cast restores the sign: a stored 200 reads as -56 here
      // but as 200 for kUnsigned8.
      return static_cast<std::int8_t>(player.GetU8(field.offset));
    case PlayerField::kUnsigned16:
      return player.GetU16(field.offset);
    case PlayerField::kSigned32:
    // LocalPlayer handles text before it calls here, so only signed 32-bit fields reach the read
    // below the switch.
    case PlayerField::kText:
      break;
  }
  return player.GetI32(field.offset);
}

// Expects the target table on top of the stack and leaves it there, since lua_setfield pops the
// value; calls can therefore follow one another.
void SetBoolean(lua_State* L, const char* key, bool value) {
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key); /* t[key] = value */
}

void SetInteger(lua_State* L, const char* key, lua_Integer value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

// Field `key` of the options table at `table`, as a truth value or an integer (missing: false or 0).
bool TruthField(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key); /* push table[key] */
  // Lua's own truth rule: nil and false give false, every other value true, including the number
  // 0.
  const bool value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

std::int32_t IntegerField(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  const std::int32_t value = luabind::IntegerFromTop(L, 1);
  lua_pop(L, 1);
  return value;
}

}  // namespace

// Builds a fresh table on each call. It is a snapshot: a script that changes it does not change
// the player, which goes through UpdatePlayer.
int LocalPlayer(lua_State* L) {
  const CVXPlayer& player = GetApp()->player;
  lua_newtable(L);
  for (const PlayerField& field : PlayerFields()) {
    if (field.kind == PlayerField::kText) {
      luabind::PushAnsi(L, ToNarrow(player.GetText(field.offset, field.units)));
    } else {
      lua_pushinteger(L, FieldValue(player, field));
    }
    lua_setfield(L, -2, field.key); /* player[key] = value */
  }
  return 1;
}

// Arguments are the key, then the value as text. Nothing is returned, and a key that is neither
// "Description" nor in kWritableNumbers changes nothing.
int UpdatePlayer(lua_State* L) {
  const std::optional<std::string_view> key = luabind::AnsiFromTop(L, 2);
  const std::optional<std::string_view> value = luabind::AnsiFromTop(L, 1);
  if (!key || !value) return 0;
  CVXPlayer& player = GetApp()->player;
  if (*key == "Description") {
    std::u16string text = ToWide(*value, static_cast<int>(std::min<std::size_t>(value->size(), INT32_MAX)));
    // The cut comes after the conversion, so a text of 30 two-byte characters keeps its first 20
    // characters whole instead of being split by bytes.
    if (text.size() > kDescriptionCharacters) text.resize(kDescriptionCharacters);
    SetPlayerText(player, *FindPlayerField("Description"), text);
    return 0;
  }
  for (const auto& [scriptKey, fieldKey] : kWritableNumbers) {
    // The lookup result is dereferenced unchecked, so each field name in kWritableNumbers must be
    // one that FindPlayerField knows.
    if (*key == scriptKey) SetPlayerNumber(player, *FindPlayerField(fieldKey), *value);
  }
  return 0;
}

int OpationInfo(lua_State* L) {
  const core::OptionsRecord& options = Options();
  lua_newtable(L);
  SetBoolean(L, "bBkSound", options.bBkSound != 0);
  SetBoolean(L, "bGBkSound", options.bGBkSound != 0);
  SetBoolean(L, "bGameSound", options.bGameSound != 0);
  // The size as one text, with a capital X: 1024 by 768 gives "1024X768". SaveOpation does not
  // read it back; it takes nWidth and nHeight.
  luabind::PushAnsi(L, FormatA("%dX%d", options.nWidth, options.nHeight));
  lua_setfield(L, -2, "WndSize");
  SetInteger(L, "nWidth", options.nWidth);
  SetInteger(L, "nHeight", options.nHeight);
  // From here the flags go out as integers, unlike the sounds above; a script must compare them
  // with 0, because 0 counts as true in Lua.
  SetInteger(L, "bAni", options.bAni);
  SetInteger(L, "nSkin", options.nSkin);
  SetInteger(L, "bOne", options.bOne);
  SetInteger(L, "bTwo", options.bTwo);
  SetInteger(L, "bTwoUp", options.bTwoUp);
  SetInteger(L, "bNo", options.bNo);
  SetInteger(L, "nEscape", options.nEscape);
  SetInteger(L, "nWage", options.nWage);
  luabind::PushAnsi(L, ToNarrow(std::u16string_view(options.szPass.data())));
  lua_setfield(L, -2, "szPass");
  // Constants, not stored options; SaveOpation ignores both.
  SetBoolean(L, "UseNet", true);
  SetBoolean(L, "UseVXPFile", true);
  return 1;
}

// Overwrites each option it reads: a field missing from the table becomes false, 0 or the empty
// text, so a script cannot pass just the one it wants changed.
int SaveOpation(lua_State* L) {
  const int table = luabind::TableFromTop(L, 1);
  // Without a table the options stay untouched and nothing is stored.
  if (table == 0) return 0;
  core::OptionsRecord& options = Options();
  options.bBkSound = TruthField(L, table, "bBkSound");
  options.bGBkSound = TruthField(L, table, "bGBkSound");
  options.bGameSound = TruthField(L, table, "bGameSound");
  options.nWidth = IntegerField(L, table, "nWidth");
  options.nHeight = IntegerField(L, table, "nHeight");
  options.bAni = TruthField(L, table, "bAni");
  options.nSkin = IntegerField(L, table, "nSkin");
  options.bOne = TruthField(L, table, "bOne");
  options.bTwo = TruthField(L, table, "bTwo");
  options.bTwoUp = TruthField(L, table, "bTwoUp");
  options.bNo = TruthField(L, table, "bNo");
  options.nEscape = IntegerField(L, table, "nEscape");
  options.nWage = IntegerField(L, table, "nWage");
  lua_getfield(L, table, "szPass"); /* push table.szPass */
  const std::optional<std::string_view> pass = luabind::AnsiFromTop(L, 1);
  // Converted before the pop, because the view points into a string that Lua may free once it has
  // left the stack.
  std::u16string wide = pass ? platform::AnsiToWide(*pass) : std::u16string();
  lua_pop(L, 1);
  if (wide.size() > kPassCharacters) wide.resize(kPassCharacters);
  // Clears the old text first: "xy" written over "abcdefg" would otherwise read back as "xycdefg".
  options.szPass.fill(0);
  std::copy(wide.begin(), wide.end(), options.szPass.begin());
  // Comes last, once all fields of the shared record hold their new values.
  StoreOptions();
  return 0;
}

// Arguments are the name, then left, top, right and bottom; the result is the picture's file name.
int InterctBitMap(lua_State* L) {
  // Must precede the engine lookup, which goes through the main window.
  if (!HallWindowExists()) return 0;
  const std::string name(luabind::AnsiFromTop(L, 5).value_or(""));
  vx2d::Engine* engine = GetMainWnd()->engine();
  const CVXRect window = engine->GetWindowRect();
  // All four edges are offsets from the window's top left corner, right and bottom included; they
  // are not a width and height. With the window at (100, 50), the arguments 10, 20, 110, 70
  // capture from (110, 70) to (210, 120).
  const CVXRect capture(window.left + static_cast<float>(luabind::IntegerFromTop(L, 4)),
                        window.top + static_cast<float>(luabind::IntegerFromTop(L, 3)),
                        window.left + static_cast<float>(luabind::IntegerFromTop(L, 2)),
                        window.top + static_cast<float>(luabind::IntegerFromTop(L, 1)));
  std::error_code error;
  // The error_code overloads do not throw on failure, and a folder that already exists is no
  // error.
  std::filesystem::create_directory(std::filesystem::current_path(error) / "screen", error);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below. The name resolves to
  // seconds, so two captures with the same name within one second share a file name.
  localtime_r(&now, &local);
  // "screen\<yyyy>年<mm>月<dd>日<hh>时<mm>分<ss>秒 <name>.jpg", the date words in the ANSI code page.
  const std::string file = FormatA(
      "screen\\%02d%s%02d%s%02d%s%02d%s%02d%s%02d%s %s.jpg", local.tm_year + 1900,
      platform::Utf8ToAnsi("年").c_str(), local.tm_mon + 1, platform::Utf8ToAnsi("月").c_str(), local.tm_mday,
      platform::Utf8ToAnsi("日").c_str(), local.tm_hour, platform::Utf8ToAnsi("时").c_str(), local.tm_min,
      platform::Utf8ToAnsi("分").c_str(), local.tm_sec, platform::Utf8ToAnsi("秒").c_str(), name.c_str());
  // A null image skips the saving, but the file name is still returned, so receiving one does not
  // prove that the picture exists.
  if (const std::unique_ptr<vx2d::CapturedImage> image = engine->Capture(capture))
    engine->SaveImage(*image, file);
  luabind::PushAnsi(L, file);
  return 1;
}

}  // namespace vxgame
