#include "hall/res/res_script.h"

#include <lua.hpp>

#include "hall/res/pack_loader.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_load.h"
#include "platform/debug_trace.h"
#include "platform/text.h"

namespace {

// Room for the deepest push sequence of one operation (table, key, value), so that no push runs past the
// stack Lua guarantees however many values callers leave open.
constexpr int kPushRoom = 3;

// Tells why the chunk did not load or run; the message is on top. The login phase has no log file yet, so
// this goes where its engine log would: standard error.
void Report(lua_State* state, std::string_view source, const char* what) {
  const char* message = lua_tostring(state, -1);
  platform::DebugTrace("resource script " + platform::AnsiToUtf8(source) + ": " + what + ": " +
                       platform::AnsiToUtf8(message ? message : "?"));
}

// Text of a string or number value at `index`, cut at its first zero byte as the C string it was read as.
std::string ValueText(lua_State* state, int index) {
  const char* text = lua_tostring(state, index);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

CResScript::~CResScript() {
  Close();
}

bool CResScript::Run(const std::uint8_t* data, std::uint32_t size, std::string_view source) {
  Close();
  state_ = luarun::NewState(limits_);
  if (state_ == nullptr) return true;
  if (data != nullptr) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    switch (luarun::RunLoaded(state_, luarun::LoadBuffer(state_, bytes, "res"))) {
      case luarun::RunOutcome::kNotLoaded:
        Report(state_, source, "cannot load the chunk");
        break;
      case luarun::RunOutcome::kStopped:
        Report(state_, source, "the chunk was stopped");
        break;
      case luarun::RunOutcome::kRan:
      case luarun::RunOutcome::kFailed:  // whatever it made before the error stays, as skins expect
        break;
    }
  }
  // Results and error messages are of no use to the readers; start them on an empty stack.
  lua_settop(state_, 0);
  return true;
}

void CResScript::Close() {
  luarun::CloseState(state_);
  state_ = nullptr;
}

int CResScript::StackDepth() const {
  return state_ != nullptr ? lua_gettop(state_) : 0;
}

bool CResScript::OpenTable(std::string_view name) {
  if (state_ == nullptr || !lua_checkstack(state_, kPushRoom)) return false;
  lua_pushlstring(state_, name.data(), name.size());
  lua_rawget(state_, LUA_GLOBALSINDEX); /* push _G[name] */
  if (lua_isnil(state_, -1)) {
    lua_pop(state_, 1);
    return false;
  }
  return true;
}

bool CResScript::OpenField(std::string_view name) {
  if (state_ == nullptr || lua_gettop(state_) == 0) return false;
  return PushField(name);
}

void CResScript::Pop() {
  if (state_ != nullptr && lua_gettop(state_) > 0) lua_pop(state_, 1);
}

// Pushes field `name` of the value on top; a value that is not a table has no fields (indexing it would raise
// an error outside any protected call). Nothing stays pushed when the field is nil.
bool CResScript::PushField(std::string_view name) {
  if (!lua_checkstack(state_, kPushRoom) || !lua_istable(state_, -1)) return false;
  lua_pushlstring(state_, name.data(), name.size());
  lua_rawget(state_, -2); /* push top[name] */
  if (lua_isnil(state_, -1)) {
    lua_pop(state_, 1);
    return false;
  }
  return true;
}

int CResScript::GetInt(std::string_view name, int defaultValue) {
  if (state_ == nullptr || lua_gettop(state_) == 0 || !PushField(name)) return defaultValue;
  int value = defaultValue;
  if (lua_isnumber(state_, -1)) value = luabind::IntegerAt(state_, lua_gettop(state_));
  lua_pop(state_, 1);
  return value;
}

std::string CResScript::GetStringA(std::string_view name, std::string_view defaultValue) {
  if (state_ == nullptr || lua_gettop(state_) == 0 || !PushField(name)) return std::string(defaultValue);
  std::string value = lua_isstring(state_, -1) ? ValueText(state_, -1) : std::string(defaultValue);
  lua_pop(state_, 1);
  return value;
}

std::u16string CResScript::GetString(std::string_view name, std::u16string_view defaultValue) {
  if (state_ == nullptr || lua_gettop(state_) == 0 || !PushField(name)) return std::u16string(defaultValue);
  std::u16string value =
      lua_isstring(state_, -1) ? ToWide(ValueText(state_, -1)) : std::u16string(defaultValue);
  lua_pop(state_, 1);
  return value;
}

bool CResScript::GetRect(std::string_view name, CVXRect& rect) {
  const std::string text = GetStringA(name, {});
  if (text.empty()) return false;
  ParseRect(text, rect);
  return true;
}

bool CResScript::FirstItem(std::string_view name) {
  if (!OpenTable(name)) return false;
  return StartTraversal();
}

bool CResScript::FirstFieldItem(std::string_view name) {
  if (!OpenField(name)) return false;
  return StartTraversal();
}

// With a table on top: pushes its first key and value. Otherwise (not a table, or empty) pops it again.
bool CResScript::StartTraversal() {
  if (lua_istable(state_, -1)) {
    lua_pushnil(state_);
    if (lua_next(state_, -2) != 0) return true; /* push first key, value */
  }
  lua_pop(state_, 1); /* drop the table */
  return false;
}

bool CResScript::NextItem() {
  if (state_ == nullptr || lua_gettop(state_) < 3) return false;
  lua_pop(state_, 1); /* drop the value, keep the key */
  if (lua_next(state_, -2) != 0) return true;
  lua_pop(state_, 1); /* drop the table */
  return false;
}

std::u16string CResScript::GetItemString() {
  return ToWide(GetItemStringA());
}

std::string CResScript::GetItemStringA() {
  if (state_ == nullptr || lua_gettop(state_) == 0 || !lua_isstring(state_, -1)) return {};
  return ValueText(state_, -1);
}

bool CResScript::ItemIsText() {
  return state_ != nullptr && lua_gettop(state_) > 0 && lua_isstring(state_, -1);
}

bool CResScript::ItemIsTable() {
  return state_ != nullptr && lua_gettop(state_) > 0 && lua_istable(state_, -1);
}

void ParseRect(std::string_view text, CVXRect& rect) {
  int values[4] = {};
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (pieces < 4) {
    const std::size_t comma = text.find(',', start);
    values[pieces++] = platform::ParseDecimal(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces >= 1) rect.left = static_cast<float>(values[0]);
  if (pieces >= 2) rect.top = static_cast<float>(values[1]);
  if (pieces >= 3) rect.right = static_cast<float>(values[0]) + static_cast<float>(values[2]);
  if (pieces >= 4) rect.bottom = static_cast<float>(values[1]) + static_cast<float>(values[3]);
}

bool RunPackEntry(CResScript& script, const std::u16string& packPath, std::string_view entryName) {
  CVXPFileLoader loader;
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (!loader.Open(packPath) || !loader.Load(entryName, &data, &size)) return false;
  return script.Run(data, size, entryName);
}
