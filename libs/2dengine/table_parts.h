// The files of the script table VXEngine beyond engine_lua.cpp: each adds its functions and constants to the
// table (see README.md).
#pragma once

struct lua_State;

namespace vx2d {

class SdlEngine;

void RegisterDrawFunctions(lua_State* L, SdlEngine& engine);    // draw_lua.cpp
void RegisterTextFunctions(lua_State* L, SdlEngine& engine);    // text_lua.cpp
void RegisterInputFunctions(lua_State* L, SdlEngine& engine);   // input_lua.cpp
void RegisterWidgetFunctions(lua_State* L, SdlEngine& engine);  // widgets_lua.cpp

}  // namespace vx2d
