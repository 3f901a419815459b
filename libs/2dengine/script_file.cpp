/*
 * Parses rectangles and colours out of script text, and loads and runs the scripts named by a
 * list. Both parsers cut their text with ForEachPiece and read each piece with LeadingNumber,
 * except that hexadecimal colours go to ParseHexColor. LoadListBuffer checks and splits the whole
 * list before it runs anything, then loads each script from the reader or the disk and passes the
 * load status to RunListedScript. The loaded chunk or the error message travels between these
 * steps on the Lua stack, whose height is put back after each script.
 */
#include "libs/2dengine/script_file.h"

#include <charconv>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "libs/2dengine/log_manager.h"
#include "libs/luarun/chunk_load.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// The longest line accepted, in bytes without its line end: 259 pass, 260 make the whole list
// refused.
constexpr std::size_t kMaxListLine = 259;

// The leading decimal number of a piece (blanks and a plus sign before it allowed); 0 when there is none.
float LeadingNumber(std::string_view piece) {
  while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  float value = 0;
  // from_chars needs no terminating zero and ignores the locale, but it does not accept a plus
  // sign, hence the step before. It stops at the first character that does not fit, so "5x" gives
  // 5; a number out of float's range is an error and gives 0.
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return error == std::errc() ? value : 0.0f;
}

// Hands the comma-separated pieces to `take` one by one until it returns false or they run out; returns
// how many were taken.
template <typename Take>
int ForEachPiece(std::string_view text, Take take) {
  int taken = 0;
  while (true) {
    // Without a further comma, substr takes the rest of the text. A trailing comma leaves one
    // more, empty piece: "10," hands over "10" and then "", which LeadingNumber reads as 0.
    const std::size_t comma = text.find(',');
    if (!take(taken, text.substr(0, comma))) return taken;
    ++taken;
    if (comma == std::string_view::npos) return taken;
    text.remove_prefix(comma + 1);
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#RRGGBB", "#AARRGGBB" or "0xAARRGGBB" (also "0xRRGGBB"); false when the text is not one of them.
bool ParseHexColor(std::string_view text, CVXColor& color) {
  if (text.starts_with('#')) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else {
    return false;
  }
  if (text.size() != 6 && text.size() != 8) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  std::uint32_t value = 0;
  // The text is 6 or 8 checked digits here, so the conversion uses all of them and fits 32 bits.
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Six digits carry no alpha, so it is set to full: FF8000 becomes 0xFFFF8000.
  if (text.size() == 6) value |= 0xFF000000u;
  color.SetHWColor(value);
  return true;
}

// Expects the error value on top of the stack and leaves it there. When it is neither a string nor
// a number the pointer is null and `what` is logged alone.
void LogListedScriptError(lua_State* L, std::string_view what) {
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  std::u16string line = platform::AnsiToWide(what);
  if (message != nullptr) line += platform::AnsiToWide(std::string_view(message, length));
  CVXLogManager::GetSingletonPtr()->LogMessage(std::u16string_view(line), LML_CRITICAL);
}

}  // namespace

bool CVXScriptFile::GetRect(std::string_view text, CVXRect& rect) {
  if (text.empty()) return false;
  float x = rect.left, y = rect.top;
  ForEachPiece(text, [&](int index, std::string_view piece) {
    const float value = LeadingNumber(piece);
    switch (index) {
      case 0:
        rect.left = x = value;
        return true;
      case 1:
        rect.top = y = value;
        return true;
      case 2:
        rect.right = x + value;
        return true;
      case 3:
        // The fourth piece ends the walk, so anything after it is not read.
        rect.bottom = y + value;
        return false;
    }
    return false;
  });
  return true;
}

bool CVXScriptFile::GetColor(std::string_view text, CVXColor& color) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return false;
  if (text.front() == '#' || text.starts_with("0x") || text.starts_with("0X"))
    return ParseHexColor(text, color);
  const char first = text.front();
  // LeadingNumber would turn a word such as "red" into 0, so text that does not start like a
  // number is refused here.
  if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) return false;
  // Filled as a copy, so channels left out keep their old values: "0.5" changes red, keeps green
  // and blue, and sets alpha to 1.
  CVXColor parsed = color;
  parsed.a = 1.0f;
  float* channels[] = {&parsed.r, &parsed.g, &parsed.b, &parsed.a};
  ForEachPiece(text, [&](int index, std::string_view piece) {
    *channels[index] = LeadingNumber(piece);
    // Stopping after index 3 also keeps the index within the four channels.
    return index < 3;
  });
  color = parsed;
  return true;
}

bool CVXScriptFile::LoadListBuffer(lua_State* L, const std::uint8_t* data, std::uint32_t size,
                                   const Reader& reader) {
  if (L == nullptr || data == nullptr || size == 0) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.find('\0') != std::string_view::npos) return false;

  std::vector<std::string> names;
  std::size_t start = 0;
  // A start equal to the size is still a valid, empty last line. CR LF gives an empty line between
  // its two characters, which is skipped like a blank one.
  while (start <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (line.size() > kMaxListLine) return false;
    if (!line.empty()) names.emplace_back(line);
    start = end + 1;
  }

  for (const std::string& name : names) {
    const std::uint8_t* script = nullptr;
    std::uint32_t scriptSize = 0;
    const int top = lua_gettop(L);
    if (reader && reader(name, &script, &scriptSize)) {
      vx2d::RunListedScript(
          L, name,
          luarun::LoadBuffer(L, std::string_view(reinterpret_cast<const char*>(script), scriptSize),
                             name.c_str()));
    } else {
      vx2d::RunListedScript(L, name,
                            luarun::LoadFile(L, platform::ResolveFromCurrent(platform::AnsiToUtf8(name))));
    }
    // Drops whatever the load and the run left, so that a long list does not pile up values on the
    // stack.
    lua_settop(L, top);
  }
  // True says that the list was well formed, not that its scripts loaded or ran.
  return true;
}

void vx2d::RunListedScript(lua_State* L, std::string_view name, int loadStatus) {
  switch (luarun::RunLoaded(L, loadStatus)) {
    case luarun::RunOutcome::kNotLoaded:
      LogListedScriptError(L, "cannot load script: ");
      break;
    case luarun::RunOutcome::kStopped:
      LogListedScriptError(L, "listed script " + std::string(name) + " stopped: ");
      break;
    case luarun::RunOutcome::kRan:
    case luarun::RunOutcome::kFailed:
      break;
  }
}
