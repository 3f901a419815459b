// The script table VXGame: the application, processes, scripts, timers, files, text, time, dialogs, the
// player record and the options.
#pragma once

#include <cstdint>

struct lua_State;

// Registers VXGame with its Pointer (an opaque non-zero value while the hall window exists, else 0) and its
// 46 functions in their fixed order.
void RegisterVXGame(lua_State* L, std::int32_t pointer);

// The longest a script may Sleep: a script that asks for more, or for forever, gets this long.
inline constexpr std::int32_t kMaxScriptSleepMs = 5000;
