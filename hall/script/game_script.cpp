#include "hall/script/game_script.h"

#include <lua.hpp>

#include <string>

#include "hall/engine/engine.h"
#include "libs/2dengine/script_file.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_load.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace {

constexpr char16_t kScriptErrorPrefix[] = u"Lua error return function ：";

// A list file holds names, not scripts: anything larger is no list.
constexpr std::size_t kMaxListFile = 1u << 20;

// A list line as the pack lookup wants it: every CR and LF removed, and the first ".lua" moved to the end as
// ".luac" (so "a\b.lua" becomes "a\b.luac", and "a\b.luac" becomes "a\bc.luac").
std::string PackScriptName(std::string_view line) {
  std::string name;
  for (char c : line) {
    if (c != '\r' && c != '\n') name.push_back(c);
  }
  if (const std::size_t at = name.find(".lua"); at != std::string::npos) {
    name.erase(at, 4);
    name += ".luac";
  }
  return name;
}

// Logs the error value on top of the stack, when it converts to a string. The whole message: the system's
// 256-unit conversion would log an empty text for a long traceback.
void LogScriptError(lua_State* L) {
  if (!lua_isstring(L, -1)) return;
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  std::u16string line = kScriptErrorPrefix;
  line += platform::AnsiToWide(std::string_view(message, length));
  CVXLogManager::GetSingletonPtr()->LogMessage(std::u16string_view(line), LML_CRITICAL);
}

// A host function that failed with a C++ exception (memory running out while it builds a result) answered
// nil to the script; the line names it.
void LogHostFailure(const char* line) {
  CVXLogManager::GetSingletonPtr()->LogMessage(std::string_view(line), LML_CRITICAL);
}

// The message handler of debug reports: the error with the stack it came from, as Lua's own traceback writes
// it (the debug library is not open in the hall's state).
int Traceback(lua_State* L) {
  std::string text = lua_isstring(L, 1) ? lua_tostring(L, 1) : "(an error value that is no text)";
  text += "\nstack traceback:";
  lua_Debug frame;
  for (int level = 1; level < 24 && lua_getstack(L, level, &frame) != 0; ++level) {
    lua_getinfo(L, "Sln", &frame);
    text += "\n\t";
    text += frame.short_src;
    if (frame.currentline > 0) text += ":" + std::to_string(frame.currentline);
    if (frame.namewhat != nullptr && *frame.namewhat != '\0' && frame.name != nullptr) {
      text += std::string(": in function '") + frame.name + "'";
    } else if (*frame.what == 'm') {
      text += ": in main chunk";
    } else if (*frame.what != 'C') {
      text +=
          ": in function <" + std::string(frame.short_src) + ":" + std::to_string(frame.linedefined) + ">";
    }
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

bool HasMetatable(lua_State* L, int index) {
  if (lua_getmetatable(L, index) == 0) return false;
  lua_pop(L, 1);
  return true;
}

// Arguments: the global's name and the field's name. Results: the global and its field (nil when the global
// is nil).
int PushGlobalFieldUnprotected(lua_State* L) {
  lua_getglobal(L, lua_tostring(L, 1));
  if (lua_isnil(L, -1)) {
    lua_pushnil(L);
  } else {
    lua_getfield(L, -1, lua_tostring(L, 2));
  }
  return 2;
}

// Pushes the global `table` and its field `name`. A lookup that can raise an error (a value that is no table,
// a metamethod, a guarded global table) runs protected, so that a script cannot end the process through it;
// false then, with the error value on the stack.
bool PushGlobalField(lua_State* L, const char* table, const char* name) {
  if (!HasMetatable(L, LUA_GLOBALSINDEX)) {
    lua_getglobal(L, table);
    if (lua_isnil(L, -1)) {
      lua_pushnil(L);
      return true;
    }
    if (lua_istable(L, -1) && !HasMetatable(L, -1)) {
      lua_getfield(L, -1, name);
      return true;
    }
    lua_pop(L, 1);
  }
  lua_pushcfunction(L, PushGlobalFieldUnprotected);
  lua_pushstring(L, table);
  lua_pushstring(L, name);
  luarun::RunScope scope(L);  // an __index metamethod is script code too
  return lua_pcall(L, 2, 2, 0) == 0;
}

}  // namespace

CVXGameScript::~CVXGameScript() {
  Close();
}

void CVXGameScript::Close() {
  luarun::CloseState(L_);
  L_ = nullptr;
}

bool CVXGameScript::Attach(lua_State* L) {
  if (L == nullptr) return false;
  L_ = L;
  luabind::SetFailureLog(LogHostFailure);
  RegisterFunctions(L);
  return true;
}

void CVXGameScript::RegisterFunctions(lua_State*) {}

bool CVXGameScript::EnsureState() {
  if (L_ != nullptr) return true;
  lua_State* L = luarun::NewState(limits_);
  if (L == nullptr) return false;
  if (openStandardLibraries_) luaL_openlibs(L);
  return Attach(L);
}

bool CVXGameScript::GetFunction(const char* table, const char* name) {
  const int top = lua_gettop(L_);
  if (!PushGlobalField(L_, table, name)) {
    LogScriptError(L_);
    lua_settop(L_, top);
    return false;
  }
  /* table, table[name] */
  if (lua_isfunction(L_, -1)) {
    lua_pushvalue(L_, -2); /* table, function, self */
    lua_remove(L_, -3);    /* function, self */
    return true;
  }
  lua_settop(L_, top);
  return false;
}

int CVXGameScript::Call(int arguments, int results) {
  // Only the call itself is the script's run: the host's pushes around it may use the state's reserve.
  int handler = 0;
  if (debugReports_) {
    handler = lua_gettop(L_) - arguments;
    lua_pushcfunction(L_, Traceback);
    lua_insert(L_, handler); /* handler, function, arguments */
  }
  int status = 0;
  {
    luarun::RunScope scope(L_);
    status = lua_pcall(L_, arguments, results, handler);
  }
  if (handler != 0) lua_remove(L_, handler); /* the results or the error value, as without a handler */
  if (status != 0) LogScriptError(L_);
  return status;
}

void CVXGameScript::RunListed(std::string_view name, int loadStatus) {
  if (!debugReports_ || loadStatus != 0) {
    vx2d::RunListedScript(L_, name, loadStatus);
    return;
  }
  Call(0, LUA_MULTRET);
}

void CVXGameScript::RunPackScript(const char* name, const std::uint8_t* data, std::uint32_t size) {
  luabind::StackRestore restore(L_);
  RunListed(name, luarun::LoadBuffer(L_, std::string_view(reinterpret_cast<const char*>(data), size), name));
}

void CVXGameScript::RunDiskScript(std::string_view ansiName) {
  luabind::StackRestore restore(L_);
  RunListed(ansiName, luarun::LoadFile(L_, platform::ResolveAnsi(ansiName)));
}

bool CVXGameScript::RunScriptList(const std::uint8_t* data, std::size_t size) {
  if (!EnsureState()) return false;
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find('\r', begin);
    if (end == std::string_view::npos) end = list.size();
    const std::string name = PackScriptName(list.substr(begin, end - begin));
    begin = end + 1;
    if (name.empty() || name.size() > kMaxListLine) continue;

    const std::uint8_t* script = nullptr;
    std::uint32_t scriptSize = 0;
    if (engine_ != nullptr && engine_->ReadFile(name, &script, &scriptSize)) {
      RunPackScript(name.c_str(), script, scriptSize);
    } else {
      // Not in the packs: the name is a list file of further scripts in the application folder.
      RunScriptListFile(platform::ResolveAnsi(name), false);
    }
  }
  return true;
}

bool CVXGameScript::RunScriptListFile(const std::filesystem::path& path, bool createState) {
  std::string list;
  if (!platform::ReadRegularFile(path, list, kMaxListFile)) return false;
  if (createState && !EnsureState()) return false;
  if (L_ == nullptr) return false;

  std::size_t begin = 0;
  while (begin < list.size()) {
    std::size_t end = list.find('\n', begin);
    if (end == std::string::npos) end = list.size();
    std::string_view line(list.data() + begin, end - begin);
    begin = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The line is cut at a zero byte, as the C string it is read as.
    line = line.substr(0, line.find('\0'));
    if (!line.empty() && line.size() <= kMaxListLine) RunDiskScript(line);
  }
  return true;
}
