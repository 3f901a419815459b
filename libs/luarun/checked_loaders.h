// The base library's `loadstring` and `load` through the chunk check: a script that opens the base library
// could otherwise hand the interpreter a compiled chunk that no one checked (string.dump output edited, or
// bytes received from a server).
#pragma once

struct lua_State;

namespace luarun {

// Replaces the globals `loadstring` and `load` with versions that load through LoadBuffer and otherwise
// answer as the base library's do: the function, or nil and the message. Call after luaopen_base.
void ReplaceBaseLoaders(lua_State* L);

}  // namespace luarun
