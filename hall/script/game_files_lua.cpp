// VXGame: settings-file reads, text measuring and masking, calendar arithmetic, file dialogs and the binary
// file interface.
#include <algorithm>

#include "hall/script/game_lua_parts.h"
#include "hall/script/main_wnd.h"
#include "hall/script/script_handles.h"
#include "hall/script/script_text.h"
#include "hall/script/script_time.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui/file_dialog.h"

namespace vxgame {

namespace {

constexpr int kIniCapacity = 260;  // 259 characters and the terminator
constexpr std::size_t kDialogTextBytes = 259;

// The date table argument as fields; all zero (the point 0) when it is not a table.
script_time::DateFields DateArg(lua_State* L, int fromTop) {
  script_time::DateFields date{};
  const int table = luabind::TableFromTop(L, fromTop);
  if (table == 0) return date;
  for (int i = 0; i < static_cast<int>(date.size()); ++i) {
    lua_rawgeti(L, table, i + 1); /* push table[i + 1] */
    // The value just pushed is the top, hence position 1. Popping it in each round keeps the stack
    // level, so callers can go on using positions counted from the top after this returns.
    date[static_cast<std::size_t>(i)] = luabind::IntegerFromTop(L, 1);
    lua_pop(L, 1);
  }
  return date;
}

// Pushed in list order, so the first value becomes the script's first result; the caller's return
// count has to match the length of the list.
void PushIntegers(lua_State* L, std::initializer_list<lua_Integer> values) {
  for (const lua_Integer value : values) lua_pushinteger(L, value);
}

// A dialog text argument: ANSI bytes up to the first zero byte, cut to 259 bytes, as UTF-16.
std::u16string DialogText(lua_State* L, int fromTop) {
  // The view points into the string owned by Lua and is valid only while the argument stays on the
  // stack; the conversion below makes a copy of its own. Without a zero byte, find gives npos and
  // the whole text is kept.
  std::string_view text = luabind::AnsiFromTop(L, fromTop).value_or("");
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  return platform::AnsiToWide(text.substr(0, platform::AnsiPrefixLength(text, kDialogTextBytes)));
}

// Scripts pass the initial name first and the filter last. Both are converted into `options`
// before the dialog opens, and cancelling gives an empty string rather than nil.
int RunFileDialog(lua_State* L, bool save) {
  ui::FileDialogOptions options;
  options.owner = ui::kNoWindow;  // the kit keeps its dialogs above the hall window (its foreign owner)
  options.initialName = DialogText(L, 2);
  options.filters = ui::ParseFileFilter(DialogText(L, 1));
  std::optional<std::u16string> chosen;
  {
    const luarun::PauseScope choosing(L);  // the user's time in the dialog is not the script's run time
    chosen = save ? ui::SaveFileDialog(options) : ui::OpenFileDialog(options);
  }
  luabind::PushAnsi(L, chosen ? platform::WideToAnsi(*chosen) : std::string());
  return 1;
}

std::int32_t FileArg(lua_State* L, int fromTop) {
  return luabind::IntegerFromTop(L, fromTop, ScriptFiles::kNoFile);
}

}  // namespace

// Positions count from the top, so a script calls this with section, key and file in that order. A
// missing argument, an empty file name and an absent key all give the same empty string.
int ReadIniFile(lua_State* L) {
  const std::optional<std::string_view> section = luabind::AnsiFromTop(L, 3);
  const std::optional<std::string_view> key = luabind::AnsiFromTop(L, 2);
  const std::optional<std::u16string> file = WideArg(L, 1);
  if (!section || !key || !file || file->empty()) {
    lua_pushliteral(L, "");
    return 1;
  }
  luabind::PushAnsi(L, platform::ProfileReadString(PathFromCurrent(*file), *section, *key, "", kIniCapacity));
  return 1;
}

// Counts UTF-16 units, not bytes: two Chinese characters that take four bytes in a double-byte
// code page give 2. Without a hall window the script gets no value at all, which reads as nil and
// not as 0.
int GetStrLen(lua_State* L) {
  if (!HallWindowExists()) return 0;
  lua_pushinteger(L, static_cast<lua_Integer>(WideArg(L, 1).value_or(u"").size()));
  return 1;
}

// Works on the wide text, so the two numbers are applied to UTF-16 text and a double-byte
// character isn't split as it would be in the ANSI bytes.
int StringSub(lua_State* L) {
  if (!HallWindowExists()) return 0;
  const std::u16string text = WideArg(L, 3).value_or(u"");
  luabind::PushAnsi(
      L, ToNarrow(script_text::Sub(text, luabind::IntegerFromTop(L, 2), luabind::IntegerFromTop(L, 1))));
  return 1;
}

int StringExchange(lua_State* L) {
  if (!HallWindowExists()) return 0;
  const std::u16string text = WideArg(L, 2).value_or(u"");
  const std::u16string word = WideArg(L, 1).value_or(u"");
  luabind::PushAnsi(L, ToNarrow(script_text::Mask(text, word)));
  return 1;
}

int GetTimeValue(lua_State* L) {
  // C++ leaves the order in which the two DateArg calls run open; that does no harm because each
  // leaves the stack as it found it. The earlier argument is the first point of the comparison.
  const script_time::Difference d =
      script_time::Split(script_time::PointOf(DateArg(L, 2)), script_time::PointOf(DateArg(L, 1)));
  // Six values, matching the return count: the order, the four parts of the difference, and its
  // total.
  PushIntegers(L, {d.order, static_cast<lua_Integer>(d.days), static_cast<lua_Integer>(d.hours),
                   static_cast<lua_Integer>(d.minutes), static_cast<lua_Integer>(d.seconds), d.total});
  return 6;
}

int GetNewSystemTime(lua_State* L) {
  // Points count seconds, as the 86400 per day in AddSysTimeDay shows, so this is the date one
  // second later; going through the point carries 23:59:59 over into the next day.
  const script_time::DateFields date = script_time::DateOf(script_time::PointOf(DateArg(L, 1)) + 1);
  for (const std::int32_t field : date) lua_pushinteger(L, field);
  return static_cast<int>(date.size());
}

int AddSysTimeDay(lua_State* L) {
  // Widened before multiplying: 30000 days are 2592000000 seconds, more than 32 bits with a sign
  // can hold. A negative count goes back in time.
  const auto days = static_cast<std::int64_t>(luabind::IntegerFromTop(L, 1));
  const script_time::DateFields date =
      script_time::DateOf(script_time::PointOf(DateArg(L, 2)) + days * 86400);
  // Only three of the fields are returned; the one at index 2 is left out, so the results don't
  // line up with the first three entries of a date table.
  PushIntegers(L, {date[0], date[1], date[3]});
  return 3;
}

int OpenFileDialog(lua_State* L) {
  return RunFileDialog(L, false);
}

int SaveFileDialog(lua_State* L) {
  return RunFileDialog(L, true);
}

int CreateFile(lua_State* L) {
  const std::optional<std::u16string> name = WideArg(L, 2);
  const int flag = luabind::IndexFromTop(L, 1);
  // The flag may be a boolean or a number, and booleans are read separately. A missing flag opens
  // the file for reading.
  const bool write = flag != 0 && (lua_isboolean(L, flag) ? lua_toboolean(L, flag) != 0
                                                          : luabind::IntegerFromTop(L, 1) != 0);
  // A missing or empty name gives kNoFile without trying to open anything, and the script still
  // receives a number.
  const std::int32_t id = name && !name->empty() ? ScriptFiles::Instance().Open(PathFromCurrent(*name), write)
                                                 : ScriptFiles::kNoFile;
  lua_pushinteger(L, id);
  return 1;
}

int CloseFile(lua_State* L) {
  ScriptFiles::Instance().Close(FileArg(L, 1));
  return 0;
}

int WriteFileInt(lua_State* L) {
  lua_pushinteger(L, ScriptFiles::Instance().WriteInt(FileArg(L, 2), luabind::IntegerFromTop(L, 1)));
  return 1;
}

int WriteFileString(lua_State* L) {
  const std::optional<std::string_view> text = luabind::AnsiFromTop(L, 1);
  // An argument without text writes nothing and reports 0, while an empty string is still handed
  // to WriteString.
  lua_pushinteger(L, text ? ScriptFiles::Instance().WriteString(FileArg(L, 2), *text) : 0);
  return 1;
}

int ReadFileInt(lua_State* L) {
  lua_pushinteger(L, ScriptFiles::Instance().ReadInt(FileArg(L, 1)));
  return 1;
}

int ReadFileString(lua_State* L) {
  luabind::PushAnsi(L, ScriptFiles::Instance().ReadString(FileArg(L, 2), luabind::IntegerFromTop(L, 1)));
  return 1;
}

}  // namespace vxgame
