/*
 * Gives Lua scripts the process's music table as plain functions that take a sound's id, a path
 * (Create) or a switch. A function reads its argument from the top of the Lua stack, calls the
 * table and returns the number of results it pushed. Scripts hold only integer ids while the table
 * owns the sounds, so an id whose sound has gone is simply not found.
 */
#include "hall/media/music_lua.h"

#include "hall/core/options_store.h"
#include "hall/media/music.h"
#include "libs/luabind/lua_helpers.h"
#include "libs/luarun/bounded_state.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

CVXMusicTable& Table() {
  return CVXMusicTable::Instance();
}

std::int32_t IdArg(lua_State* L) {
  return luabind::IntegerFromTop(L, 1);
}

int Create(lua_State* L) {
  const std::optional<std::string_view> path = luabind::AnsiFromTop(L, 1);
  // Returning no result gives the script nil, here and on the failures below.
  if (!path) return 0;
  // The system's 256-unit limit: a longer path becomes empty and loads nothing.
  const std::u16string wide = ToWide(*path, static_cast<int>(std::min<std::size_t>(path->size(), INT32_MAX)));
  if (wide.empty()) return 0;
  const std::filesystem::path file = platform::ResolveFromCurrent(platform::WideToUtf8(wide));
  std::optional<std::int32_t> id;
  {
    // The scope closes before the id is pushed, so it covers the wait in Create and no other work.
    const luarun::PauseScope prerolling(L);  // waiting for the preroll is not the script's run time
    id = Table().Create(file);
  }
  if (!id) return 0;
  lua_pushinteger(L, *id);
  return 1;
}

int Play(lua_State* L) {
  // With the option off the sound is removed, and its id finds nothing from then on.
  Table().Play(IdArg(L), Options().bGameSound != 0);
  return 0;
}

int LoopPlay(lua_State* L) {
  Table().LoopPlay(IdArg(L), Options().bBkSound != 0);
  return 0;
}

int Stop(lua_State* L) {
  Table().Stop(IdArg(L));
  return 0;
}

int IsPlaying(lua_State* L) {
  lua_pushboolean(L, Table().IsPlaying(IdArg(L)));
  return 1;
}

// PlayGroudMusic and PlayAll: true starts every looping sound; false does nothing.
int PlayLooping(lua_State* L) {
  if (luabind::BooleanFromTop(L, 1)) Table().PlayLooping();
  return 0;
}

int Remove(lua_State* L) {
  Table().Remove(IdArg(L));
  return 0;
}

int Clear(lua_State*) {
  Table().Clear();
  return 0;
}

constexpr luaL_Reg kFunctions[] = {
    {"Create", Create},       {"Play", Play},           {"LoopPlay", LoopPlay},
    {"Stop", Stop},           {"IsPlaying", IsPlaying}, {"PlayGroudMusic", PlayLooping},
    {"PlayAll", PlayLooping}, {"Remove", Remove},       {"Clear", Clear},
    {nullptr, nullptr},
};

}  // namespace

void RegisterJMMusic(lua_State* L) {
  luabind::RegisterTable(L, "JMMusic", kFunctions);
}
