// The VXGame functions by topic, registered together in their fixed order by game_lua.cpp.
#pragma once

#include <lua.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace vxgame {

// True while the hall window exists (its game-main object is there); several functions act only then.
bool HallWindowExists();
// An ANSI text argument as UTF-16 with the system's 256-unit limit (a longer text becomes empty).
std::optional<std::u16string> WideArg(lua_State* L, int fromTop);
// A script's file name as a real path; relative names resolve against the current directory.
std::filesystem::path PathFromCurrent(std::u16string_view name);

// Files, text, time and dialogs.
int ReadIniFile(lua_State* L);
int GetStrLen(lua_State* L);
int StringSub(lua_State* L);
int StringExchange(lua_State* L);
int GetTimeValue(lua_State* L);
int GetNewSystemTime(lua_State* L);
int AddSysTimeDay(lua_State* L);
int OpenFileDialog(lua_State* L);
int SaveFileDialog(lua_State* L);
int CreateFile(lua_State* L);
int CloseFile(lua_State* L);
int WriteFileInt(lua_State* L);
int WriteFileString(lua_State* L);
int ReadFileInt(lua_State* L);
int ReadFileString(lua_State* L);

// The player record, the options and the screenshot.
int OpationInfo(lua_State* L);
int LocalPlayer(lua_State* L);
int UpdatePlayer(lua_State* L);
int SaveOpation(lua_State* L);
int InterctBitMap(lua_State* L);

}  // namespace vxgame
