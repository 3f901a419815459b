// The function tables of the hall's script state.
#pragma once

struct lua_State;
class IVXEngine;

// Registers the hall's tables in a new state, in their fixed order: the engine's own functions, VXSocket,
// VXPacket (VXGame, VXXml, JMMusic, JMParticle and VXGeometry take their places as they join the hall).
void RegisterHallTables(lua_State* L, IVXEngine* engine);
