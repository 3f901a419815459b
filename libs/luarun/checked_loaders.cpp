#include "libs/luarun/checked_loaders.h"

#include <lua.hpp>

#include <string_view>

#include "libs/luarun/chunk_load.h"

namespace luarun {

namespace {

// The function, or nil and the message, as the base library's loaders answer.
int LoadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2); /* nil, message */
  return 2;
}

int LoadChecked(lua_State* L, int bytesIndex, const char* chunkName) {
  std::size_t length = 0;
  const char* bytes = lua_tolstring(L, bytesIndex, &length);
  return LoadResult(L, LoadBuffer(L, std::string_view(bytes, length), chunkName));
}

// loadstring(s [, chunkname])
int CheckedLoadString(lua_State* L) {
  luaL_checkstring(L, 1);
  const char* chunkName = luaL_optstring(L, 2, lua_tostring(L, 1));
  return LoadChecked(L, 1, chunkName);
}

// load(func [, chunkname]): the pieces func returns until nil or an empty string, as one chunk.
int CheckedLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer pieces;
  luaL_buffinit(L, &pieces);
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1); /* the next piece */
    if (lua_isnil(L, -1) || (lua_isstring(L, -1) && lua_objlen(L, -1) == 0)) {
      lua_pop(L, 1);
      break;
    }
    if (lua_type(L, -1) != LUA_TSTRING) return luaL_error(L, "reader function must return a string");
    luaL_addvalue(&pieces);
  }
  luaL_pushresult(&pieces); /* the whole chunk, at index 3 */
  return LoadChecked(L, 3, chunkName);
}

}  // namespace

void ReplaceBaseLoaders(lua_State* L) {
  lua_pushcfunction(L, CheckedLoadString);
  lua_setglobal(L, "loadstring");
  lua_pushcfunction(L, CheckedLoad);
  lua_setglobal(L, "load");
}

}  // namespace luarun
