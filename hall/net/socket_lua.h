// The VXSocket script table: sends on the hall, game and picture connections, field-list packets, closing and
// reconnecting, and saving downloaded bytes.
#pragma once

struct lua_State;

// Registers the global table VXSocket with its connection numbers and functions.
void RegisterVXSocket(lua_State* L);
