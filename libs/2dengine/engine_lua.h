// The engine's script table `VXEngine` (see README.md for the functions).
#pragma once

struct lua_State;

namespace vx2d {

class CVXEngine;

void RegisterEngineFunctions(lua_State* L, CVXEngine& engine);

}  // namespace vx2d
