/*
 * Builds the global table VXGame, through which hall scripts reach the application: folders and
 * digests, starting programs, messages to the main loop, buffers, running other scripts, timers,
 * the login store and the window. Arguments are read by their position from the top of the stack,
 * so position 1 is the last one the script passed. Functions that need the hall window do nothing
 * and return no value without it. Scripts are looked for in the engine's packs first where packs
 * apply, then on disk. Waits run inside a PauseScope so that they aren't charged to the script's
 * run time.
 */
#include "hall/script/game_lua.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "hall/core/app.h"
#include "hall/login/account_model.h"
#include "hall/login/login_exchange.h"
#include "hall/script/game_lua_parts.h"
#include "hall/script/main_wnd.h"
#include "hall/script/script_handles.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "libs/luarun/chunk_load.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/regular_file.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace vxgame {

// HasMainWnd is asked first, so GetMainWnd is only used once a main window is there; that window
// can still be without its hall window object.
bool HallWindowExists() {
  return HasMainWnd() && GetMainWnd()->gameMain() != nullptr;
}

// Gives nothing for an argument without text, which callers can tell apart from an empty string.
std::optional<std::u16string> WideArg(lua_State* L, int fromTop) {
  const std::optional<std::string_view> ansi = luabind::AnsiFromTop(L, fromTop);
  if (!ansi) return std::nullopt;
  // The length parameter is an int, so the size is capped before the cast; a larger one would come
  // out wrong, possibly negative.
  return ToWide(*ansi, static_cast<int>(std::min<std::size_t>(ansi->size(), INT32_MAX)));
}

// Relative names are taken from the current directory here. IsExistFile and the disk step of
// DoFileScript put the application folder in front instead, so one name can mean different files
// in different functions.
std::filesystem::path PathFromCurrent(std::u16string_view name) {
  return platform::ResolveFromCurrent(platform::WideToUtf8(name));
}

}  // namespace vxgame

namespace {

using vxgame::HallWindowExists;
using vxgame::PathFromCurrent;
using vxgame::WideArg;

constexpr std::size_t kMaxListLine = 259;

vx2d::Engine* HallEngine() {
  return HasMainWnd() ? GetMainWnd()->engine() : nullptr;
}

std::u16string AccountStorePath() {
  return AppFolder() + u"config.db";
}

// The MD5 of a whole file, mapped rather than read; nothing when it cannot be opened or mapped.
std::optional<std::string> FileDigest(const std::filesystem::path& path) {
  // Without blocking: opening a named pipe would wait for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> digest;
  // Opening also succeeds for folders and named pipes, so the type is checked on the open
  // descriptor before the size is used.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file gets the digest of no bytes here and is not
    // reported as unreadable.
    if (size == 0) {
      digest = CVXMD5("", 0).HexDigestA();
    } else if (void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
               bytes != MAP_FAILED) {
      // The digest is a string of its own, so it outlives the mapping that is removed right after.
      digest = CVXMD5(bytes, size).HexDigestA();
      ::munmap(bytes, size);
    }
  }
  ::close(descriptor);
  return digest;
}

// Runs a loaded chunk, protected, with any number of results; they stay on the stack. True on success.
bool RunLoaded(lua_State* L, int loadStatus) {
  return luarun::RunLoaded(L, loadStatus) == luarun::RunOutcome::kRan;
}

// DoVXPScript's work: true when the packs hold `name` and it loaded and ran.
bool RunPackScript(lua_State* L, std::string_view name) {
  // False covers both a name the packs don't hold and a script that was found but failed to load
  // or run; callers can't tell the two apart.
  vx2d::Engine* engine = HallEngine();
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (engine == nullptr || !engine->ReadFile(name, &data, &size)) return false;
  // A string_view need not end in a zero byte, but the loader takes the chunk name as a C string,
  // hence the copy.
  const std::string chunkName(name);
  return RunLoaded(L, luarun::LoadBuffer(L, {reinterpret_cast<const char*>(data), size}, chunkName.c_str()));
}

// --- the application ---

int GetAppPath(lua_State* L) {
  luabind::PushAnsi(L, AppFolderA());
  return 1;
}

int GetMD5(lua_State* L) {
  const int index = luabind::IndexFromTop(L, 1);
  // Only real strings are hashed. A number gives an empty result, although lua_isstring would
  // accept it.
  if (index == 0 || lua_type(L, index) != LUA_TSTRING) {
    lua_pushliteral(L, "");
    return 1;
  }
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  // The length comes from Lua, so zero bytes inside the string are part of the digest.
  luabind::PushAnsi(L, CVXMD5(text, length).HexDigestA());
  return 1;
}

int GetFileMD5(lua_State* L) {
  const std::optional<std::u16string> name = WideArg(L, 1);
  const std::optional<std::string> digest =
      name && !name->empty() ? FileDigest(PathFromCurrent(*name)) : std::nullopt;
  // A file that can't be read gives an empty string, never nil, so scripts can compare the result
  // directly.
  luabind::PushAnsi(L, digest.value_or(""));
  return 1;
}

int CreateFolder(lua_State* L) {
  const std::optional<std::u16string> name = WideArg(L, 1);
  std::error_code error;
  // Makes one level only: the parent has to exist, and a folder that is already there gives false.
  // The overload with `error` reports failures without throwing through Lua's C frames.
  lua_pushboolean(L,
                  name && !name->empty() && std::filesystem::create_directory(PathFromCurrent(*name), error));
  return 1;
}

int OpenURL(lua_State* L) {
  const std::optional<std::u16string> address = WideArg(L, 1);
  lua_pushboolean(L, address && ShellOpen(*address, u""));
  return 1;
}

// The file comes first and the parameters last. Because positions count from the top, a script has
// to pass both, even when the parameters are empty.
int OpenEXE(lua_State* L) {
  const std::optional<std::u16string> file = WideArg(L, 2);
  const std::u16string parameters = WideArg(L, 1).value_or(u"");
  lua_pushboolean(L, file && !file->empty() && ShellOpen(*file, parameters));
  return 1;
}

// Blocks the script until RunAndWait returns and gives it no result, so a script can't learn here
// whether the program started.
int WaitEXE(lua_State* L) {
  const std::optional<std::u16string> file = WideArg(L, 2);
  if (file && !file->empty()) {
    const luarun::PauseScope waiting(L);  // the wait is not the script's run time
    RunAndWait(*file, WideArg(L, 1).value_or(u""));
  }
  return 0;
}

int IsExistFile(lua_State* L) {
  const std::optional<std::string_view> name = luabind::AnsiFromTop(L, 1);
  std::error_code error;
  // Folders count as existing too, and an empty name asks about the application folder itself.
  // Errors while looking are reported as false.
  lua_pushboolean(
      L, name && std::filesystem::exists(platform::ResolveAnsi(AppFolderA() + std::string(*name)), error));
  return 1;
}

// The first two numbers keep only their low 16 bits, so -1 becomes 65535; the port is cut the same
// way, so 65616 becomes 80. An argument without text for the host is passed on as a null pointer,
// not as an empty address.
int ConnectServer(lua_State* L) {
  const std::int32_t type = luabind::IntegerFromTop(L, 4) & 0xFFFF;
  const std::int32_t kind = luabind::IntegerFromTop(L, 3) & 0xFFFF;
  const auto port = static_cast<std::uint16_t>(luabind::IntegerFromTop(L, 2));
  const std::optional<std::u16string> host = WideArg(L, 1);
  lua_pushboolean(L, login::GetLoginExchange().SetServerAddress(type, kind, port, host ? &*host : nullptr));
  return 1;
}

// MainMessage and AppMessage: a message event for the main loop, which ends on MSG_QUIT and returns to the
// login on MSG_RETURN_TO_LOGIN; other codes reach lf_SystemMessage.
int MainMessage(lua_State* L) {
  // Four arguments are the minimum; the fifth from the top, which is the script's first when it
  // passes five, may be missing.
  if (!HallWindowExists() || lua_gettop(L) < 4) return 0;
  // The fourth and fifth positions are swapped on purpose of the record's layout: a script's call
  // with -1, 9, 2, 3 and a text reaches lf_SystemMessage in that same order, with 9 as the message
  // code.
  AppEvent record = MakeMessageEvent(luabind::IntegerFromTop(L, 4), luabind::IntegerFromTop(L, 5),
                                     luabind::IntegerFromTop(L, 3), luabind::IntegerFromTop(L, 2),
                                     luabind::AnsiFromTop(L, 1).value_or(""));
  GetApp()->PostEvent(record);
  return 0;
}

// --- buffers ---

int AllocBuffer(lua_State* L) {
  // Rounded as every integer from a script is, so that FreeBuffer with the same number names the same size.
  const lua_Number size = std::nearbyint(luabind::NumberFromTop(L, 1));
  // Written as a negated range so that NaN, for which every comparison is false, is refused as
  // well. Since rounding comes first, 0.6 asks for one byte while 0.4 becomes 0 and is refused; a
  // refusal returns no value.
  if (!(size >= 1 && size <= static_cast<lua_Number>(CVXAllocator::kMaxBlock))) return 0;
  const std::optional<std::int32_t> id = ScriptBuffers::Instance().Allocate(static_cast<std::int64_t>(size));
  if (!id) return 0;
  lua_pushinteger(L, *id);
  return 1;
}

int FreeBuffer(lua_State* L) {
  const std::int32_t id = luabind::IntegerFromTop(L, 2);
  // The size goes along with the id, so scripts must keep the number they allocated with. An id of
  // 0 is ignored.
  if (id != 0) ScriptBuffers::Instance().Free(id, luabind::IntegerFromTop(L, 1));
  return 0;
}

// --- scripts ---

int DoVXPScript(lua_State* L) {
  const std::optional<std::string_view> name = luabind::AnsiFromTop(L, 1);
  if (!name || !RunPackScript(L, *name)) return 0;
  // Pushed above whatever the chunk returned; with a return count of 1 Lua takes only this value
  // and drops the rest. On failure the script gets nothing, which reads as nil.
  lua_pushboolean(L, 1);
  return 1;
}

int DoFileScript(lua_State* L) {
  const std::optional<std::string_view> name = luabind::AnsiFromTop(L, 1);
  if (!name) return 0;
  const std::string copy(*name);  // the chunk's results may push the argument out of reach
  bool ran = RunPackScript(L, copy);
  // The disk is tried whenever the pack script did not finish, including when it was found but
  // raised an error. In that case the file on disk runs after the part of the pack script that
  // already took effect.
  if (!ran) {
    const std::filesystem::path path = platform::ResolveAnsi(AppFolderA() + copy);
    ran = RunLoaded(L, luarun::LoadFile(L, path));
  }
  if (!ran) return 0;
  lua_pushboolean(L, 1);
  return 1;
}

int DoStringScript(lua_State* L) {
  const int index = luabind::IndexFromTop(L, 1);
  // lua_isstring lets numbers through too; they are converted to text and then loaded as code.
  if (index == 0 || !lua_isstring(L, index)) return 0;
  std::size_t length = 0;
  const char* code = lua_tolstring(L, index, &length);
  // The code itself serves as the chunk name, so error messages quote the script's own text.
  if (!RunLoaded(L, luarun::LoadBuffer(L, {code, length}, code))) return 0;
  // Success is the number 1 here, unlike the boolean true of the two functions above.
  lua_pushinteger(L, 1);
  return 1;
}

// Runs each script named by a line of the text file `path` (names against the current directory, lines of at
// most 259 bytes, read as text: a line may end in CR LF); errors are ignored.
void RunListFile(lua_State* L, const std::filesystem::path& path) {
  constexpr std::size_t kMaxListBytes = 1 << 20;
  std::string list;
  if (!platform::ReadRegularFile(path, list, kMaxListBytes)) return;
  // For "a.lua\r\nb.lua" the first round finds the line break at 6, drops the CR at 5 and goes on
  // at 7; the second finds no break, takes the rest up to 12 and ends the loop with begin at 13.
  for (std::size_t begin = 0; begin < list.size();) {
    std::size_t end = list.find('\n', begin);
    if (end == std::string::npos) end = list.size();
    // Testing end > begin first keeps an empty line from looking at the byte before it, which for
    // a file starting with a line break would lie outside the string.
    const std::size_t lineEnd = end > begin && list[end - 1] == '\r' ? end - 1 : end;
    const std::string name = list.substr(begin, std::min(lineEnd - begin, kMaxListLine));
    begin = end + 1;
    // Made anew for each line, so results and error messages of one script are cleared before the
    // next and a long list doesn't fill the stack.
    const luabind::StackRestore restore(L);
    RunLoaded(L, luarun::LoadFile(L, platform::ResolveFromCurrent(platform::AnsiToUtf8(name))));
  }
}

// The name stands for a list of scripts, not a script. A list from the packs is used when it is
// found and LoadListBuffer accepts it; otherwise a list file of the same name is read from disk.
// The script gets no result in either case.
int DoPacketScript(lua_State* L) {
  const std::optional<std::string_view> name = luabind::AnsiFromTop(L, 1);
  if (!name) return 0;
  const std::string copy(*name);
  vx2d::Engine* engine = HallEngine();
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (engine != nullptr && engine->ReadFile(copy, &data, &size)) {
    // Lets LoadListBuffer fetch the listed scripts from the same packs that held the list.
    const CVXScriptFile::Reader packs = [engine](std::string_view entry, const std::uint8_t** bytes,
                                                 std::uint32_t* length) {
      return engine->ReadFile(entry, bytes, length);
    };
    if (CVXScriptFile::LoadListBuffer(L, data, size, packs)) return 0;
  }
  RunListFile(L, platform::ResolveFromCurrent(platform::AnsiToUtf8(copy)));
  return 0;
}

// --- timers ---

void NotifyTimersChanged() {
  if (HasMainWnd()) GetMainWnd()->NotifyTimersChanged();
}

int StartTimer(lua_State* L) {
  NotifyTimersChanged();
  GetApp()->StartTimer(luabind::IntegerFromTop(L, 3), luabind::IntegerFromTop(L, 2),
                       luabind::IntegerFromTop(L, 1));
  return 0;
}

int KillTimer(lua_State* L) {
  NotifyTimersChanged();
  GetApp()->KillTimer(luabind::IntegerFromTop(L, 2), luabind::IntegerFromTop(L, 1));
  return 0;
}

int KillWinTimer(lua_State* L) {
  NotifyTimersChanged();
  GetApp()->KillWinTimer(luabind::IntegerFromTop(L, 1));
  return 0;
}

// --- the login store ---

int IsAutoLogin(lua_State* L) {
  CVXLoginEvent accounts;
  const bool loaded = accounts.LoadAccounts(AccountStorePath());
  // Written back only after a successful load; saving after a failed one would put an object that
  // was never filled from the store in its place.
  if (loaded) accounts.SaveAccounts();
  lua_pushboolean(L, loaded && accounts.autoLogin != 0);
  return 1;
}

int SetAutoLogin(lua_State* L) {
  const int index = luabind::IndexFromTop(L, 1);
  // A boolean true counts as set as well as a non-zero number.
  const bool set = index != 0 && (lua_isboolean(L, index) ? lua_toboolean(L, index) != 0
                                                          : luabind::IntegerFromTop(L, 1) != 0);
  CVXLoginEvent accounts;
  // The whole store is loaded before one field is changed, so the save keeps the other loaded
  // values. If loading fails, nothing is written and the script isn't told.
  if (!accounts.LoadAccounts(AccountStorePath())) return 0;
  accounts.autoLogin = set ? 1 : 0;
  accounts.SaveAccounts();
  return 0;
}

// --- the window ---

int GetAppVersion(lua_State* L) {
  luabind::PushWide(L, ReadSetting(u"game.ini", u"VERSION", u"version", u"", 256));
  return 1;
}

int FlashWindow(lua_State*) {
  if (HallWindowExists() && !GetMainWnd()->HasFocus())
    GetMainWnd()->engine()->WindowCommand(vx2d::WindowCommand::kFlash);
  return 0;
}

int Sleep(lua_State* L) {
  if (!HallWindowExists()) return 0;
  // Negative times become 0 and long ones are cut to kMaxScriptSleepMs, because the sleep blocks
  // the thread that runs the script.
  const std::int32_t milliseconds = std::clamp(luabind::IntegerFromTop(L, 1), 0, kMaxScriptSleepMs);
  const luarun::PauseScope sleeping(L);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return 0;
}

int RegisterHomeEvent(lua_State*) {
  if (!HallWindowExists()) return 0;
  const std::u16string address = ReadSetting(u"local.ini", u"URL", u"home", u"", 256);
  // Without a configured address nothing is opened, and the script sees no difference.
  if (!address.empty()) platform::OpenWebPage(address);
  return 0;
}

// In the order scripts see them.
constexpr luaL_Reg kFunctions[] = {
    {"GetAppPath", GetAppPath},
    {"GetMD5", GetMD5},
    {"GetFileMD5", GetFileMD5},
    {"CreateFolder", CreateFolder},
    {"OpenURL", OpenURL},
    {"OpenEXE", OpenEXE},
    {"WaitEXE", WaitEXE},
    {"IsExistFile", IsExistFile},
    {"ConnectServer", ConnectServer},
    {"MainMessage", MainMessage},
    {"AppMessage", MainMessage},
    {"OpationInfo", vxgame::OpationInfo},
    {"LocalPlayer", vxgame::LocalPlayer},
    {"UpdatePlayer", vxgame::UpdatePlayer},
    {"AllocBuffer", AllocBuffer},
    {"FreeBuffer", FreeBuffer},
    {"DoFileScript", DoFileScript},
    {"DoStringScript", DoStringScript},
    {"DoPacketScript", DoPacketScript},
    {"DoVXPScript", DoVXPScript},
    {"StartTimer", StartTimer},
    {"KillTimer", KillTimer},
    {"KillWinTimer", KillWinTimer},
    {"IsAutoLogin", IsAutoLogin},
    {"SaveOpation", vxgame::SaveOpation},
    {"SetAutoLogin", SetAutoLogin},
    {"GetAppVersion", GetAppVersion},
    {"FlashWindow", FlashWindow},
    {"Sleep", Sleep},
    {"RegisterHomeEvent", RegisterHomeEvent},
    {"ReadIniFile", vxgame::ReadIniFile},
    {"GetStrLen", vxgame::GetStrLen},
    {"StringSub", vxgame::StringSub},
    {"StringExchange", vxgame::StringExchange},
    {"GetTimeValue", vxgame::GetTimeValue},
    {"GetNewSystemTime", vxgame::GetNewSystemTime},
    {"AddSysTimeDay", vxgame::AddSysTimeDay},
    {"InterctBitMap", vxgame::InterctBitMap},
    {"OpenFileDialog", vxgame::OpenFileDialog},
    {"SaveFileDialog", vxgame::SaveFileDialog},
    {"CreateFile", vxgame::CreateFile},
    {"CloseFile", vxgame::CloseFile},
    {"WriteFileInt", vxgame::WriteFileInt},
    {"WriteFileString", vxgame::WriteFileString},
    {"ReadFileInt", vxgame::ReadFileInt},
    {"ReadFileString", vxgame::ReadFileString},
    {nullptr, nullptr},
};
// The extra 1 is the pair of null pointers that ends the list for Lua. Adding or removing a
// function means changing the 46 too, so a change to the set that scripts see can't slip through
// unnoticed.
static_assert(std::size(kFunctions) == 46 + 1);

}  // namespace

// `Pointer` is the one entry that is a plain number; CVXGameMain::ScriptId supplies a value of
// this kind, which scripts can hold without ever getting an address.
void RegisterVXGame(lua_State* L, std::int32_t pointer) {
  luabind::RegisterTable(L, "VXGame", kFunctions, {{"Pointer", pointer}});
}
