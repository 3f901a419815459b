#pragma once

struct lua_State;
class CVXParticleManager;

// Registers the global table JMParticle over the hall window's particle manager (null: every call does
// nothing and AddPS answers -1). The manager must outlive the state.
void RegisterJMParticle(lua_State* L, CVXParticleManager* manager);
