// The function tables of the hall's script state.
#pragma once

struct lua_State;
namespace vx2d {
class Engine;
}  // namespace vx2d

// Registers the hall's tables in a new state, in their fixed order: VXGame, the engine's own functions,
// VXXml, VXSocket, VXPacket, JMMusic, JMParticle (over the hall window's particles) and VXGeometry.
void RegisterHallTables(lua_State* L, vx2d::Engine* engine);
