#pragma once

struct lua_State;

// Registers the global table VXGeometry: Intersect and LineInterPoint.
void RegisterVXGeometry(lua_State* L);
