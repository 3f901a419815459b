/*
 * Offers the XML-to-table conversion to Lua scripts: the function registered here passes its
 * argument's text to vxxml::PushXmlTable and returns one value on every path.
 */
#include "hall/res/xml_lua.h"

#include "hall/res/xml_table.h"
#include "libs/luabind/lua_helpers.h"

namespace {

int XML2LuaTable(lua_State* L) {
  const int index = luabind::IndexFromTop(L, 1);
  if (index == 0 || !lua_isstring(L, index)) {
    lua_newtable(L);
    return 1;
  }
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);  // a number becomes its text in place
  if (length == 0) {
    lua_newtable(L);
    return 1;
  }
  // A failed conversion leaves the stack as it was, so index still finds the argument, which is
  // returned instead.
  if (!vxxml::PushXmlTable(L, {text, length})) lua_pushvalue(L, index);
  return 1;
}

constexpr luaL_Reg kFunctions[] = {
    {"XML2LuaTable", XML2LuaTable},
    {nullptr, nullptr},
};

}  // namespace

void RegisterVXXml(lua_State* L) {
  luabind::RegisterTable(L, "VXXml", kFunctions);
}
