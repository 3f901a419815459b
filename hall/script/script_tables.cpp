#include "hall/script/script_tables.h"

#include "hall/engine/engine.h"
#include "hall/net/packet_lua.h"
#include "hall/net/socket_lua.h"
#include "libs/luabind/lua_helpers.h"

void RegisterHallTables(lua_State* L, vx2d::Engine* engine) {
  luabind::StackCheck balanced(L);
  if (engine != nullptr) engine->RegisterFunctions(L);
  RegisterVXSocket(L);
  RegisterVXPacket(L);
}
