// The engine's script table `VXEngine` (see README.md for the functions) and the script value of its GUI
// elements.
#pragma once

struct lua_State;

namespace vx2d {

class GuiElement;
class SdlEngine;

void RegisterEngineFunctions(lua_State* L, SdlEngine& engine);

// Pushes the value that stands for a GUI element in scripts (its id), 0 for none: what the host passes to
// its GUI event callback.
void PushElementValue(lua_State* L, const GuiElement* element);

}  // namespace vx2d
