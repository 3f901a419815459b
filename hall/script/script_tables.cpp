/*
 * Registers the hall's script tables in a Lua state, passing on what the main window offers when
 * there is one.
 */
#include "hall/script/script_tables.h"

#include "hall/engine/engine.h"
#include "hall/media/geometry_lua.h"
#include "hall/media/music_lua.h"
#include "hall/media/particles_lua.h"
#include "hall/net/packet_lua.h"
#include "hall/net/socket_lua.h"
#include "hall/res/xml_lua.h"
#include "hall/script/game_lua.h"
#include "hall/script/main_wnd.h"
#include "libs/luabind/lua_helpers.h"

void RegisterHallTables(lua_State* L, vx2d::Engine* engine) {
  luabind::StackCheck balanced(L);
  // GetMainWnd hands out an object even when no window exists, so its existence is asked first.
  CJMMainWnd* window = HasMainWnd() ? GetMainWnd() : nullptr;
  const CVXGameMain* gameMain = window != nullptr ? window->gameMain() : nullptr;
  // Without a game main the script id is 0.
  RegisterVXGame(L, gameMain != nullptr ? gameMain->ScriptId() : 0);
  if (engine != nullptr) engine->RegisterFunctions(L);
  RegisterVXXml(L);
  RegisterVXSocket(L);
  RegisterVXPacket(L);
  RegisterJMMusic(L);
  RegisterJMParticle(L, window != nullptr ? window->particles() : nullptr);
  RegisterVXGeometry(L);
}
