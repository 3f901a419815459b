// The function tables of the hall's script state.
#pragma once

struct lua_State;
namespace vx2d {
class Engine;
}  // namespace vx2d

// Registers the hall's tables in a new state, in their fixed order: the engine's own functions, VXSocket,
// VXPacket (VXGame, VXXml, JMMusic, JMParticle and VXGeometry take their places as they join the hall).
void RegisterHallTables(lua_State* L, vx2d::Engine* engine);
