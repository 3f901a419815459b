// XML texts from packets and files turned into script tables: any bytes, in the ANSI code page, either give a
// table or are refused, with the stack as it was.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hall/res/xml_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lua_State* L = luaL_newstate();
  const int top = lua_gettop(L);
  const bool made = vxxml::PushXmlTable(L, std::string_view(reinterpret_cast<const char*>(data), size));
  if (lua_gettop(L) != top + (made ? 1 : 0) || (made && !lua_istable(L, -1))) std::abort();
  lua_settop(L, top);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
