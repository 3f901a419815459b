#pragma once

struct lua_State;

// Registers the global table JMMusic over the process's music table; Play and LoopPlay read the sound
// options at the moment of the call.
void RegisterJMMusic(lua_State* L);
