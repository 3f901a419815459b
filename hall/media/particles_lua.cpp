/*
 * Gives Lua scripts the hall window's particle systems through the global table JMParticle.
 * Registration puts the manager's address in the Lua registry, where each call looks it up again.
 * AddPS hands out a system's id, and the other functions turn such an id back into a system, then
 * steer it or write one of its settings. Arguments are counted from the top of the stack, the last
 * one being 1, so they must be read before a result is pushed. An id of no system changes nothing.
 */
#include "hall/media/particles_lua.h"

#include <cmath>

#include "hall/media/particles.h"
#include "libs/luabind/lua_helpers.h"

namespace {

// The registry key of the state's particle manager.
constexpr char kManagerKey[] = "JMParticle.manager";

// Null when the key is absent or was registered with a null manager, since lua_touserdata answers
// null for both.
CVXParticleManager* Manager(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kManagerKey); /* push registry[key] */
  auto* manager = static_cast<CVXParticleManager*>(lua_touserdata(L, -1));
  // The callers go on counting arguments from the top, so the looked-up value has to come off
  // first.
  lua_pop(L, 1);
  return manager;
}

// The system named by the id `fromTop` places from the top; null for an id of 0 or less or of no system.
CVXParticleSystem* SystemArg(lua_State* L, int fromTop) {
  // Ids go stale when UpdateAll deletes a stopped, empty system; as ids are not reused, a stale
  // one finds nothing instead of a different system.
  const std::int32_t id = luabind::IntegerFromTop(L, fromTop);
  CVXParticleManager* manager = Manager(L);
  return id > 0 && manager != nullptr ? manager->Find(id) : nullptr;
}

float IntegerAsFloat(lua_State* L, int fromTop) {
  return static_cast<float>(luabind::IntegerFromTop(L, fromTop));
}

// Takes description file, texture file, rectangle text, hotX and hotY, at places 5 to 1 from the
// top.
int AddPS(lua_State* L) {
  const std::optional<std::string_view> description = luabind::AnsiFromTop(L, 5);
  const std::optional<std::string_view> texture = luabind::AnsiFromTop(L, 4);
  CVXParticleManager* manager = Manager(L);
  if (!description || !texture || manager == nullptr) {
    lua_pushinteger(L, -1);
    return 1;
  }
  CVXRect rect(0, 0, 0, 0);
  CVXScriptFile::GetRect(luabind::AnsiFromTop(L, 3).value_or(""), rect);
  // Both hot spot numbers are read while the arguments of the push are evaluated, thus before the
  // id lands on the stack and shifts their places.
  lua_pushinteger(L,
                  manager->Add(*description, *texture, rect, static_cast<float>(luabind::NumberFromTop(L, 2)),
                               static_cast<float>(luabind::NumberFromTop(L, 1))));
  return 1;
}

int FireAt(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 3)) system->FireAt(IntegerAsFloat(L, 2), IntegerAsFloat(L, 1));
  return 0;
}

int Fire(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 1)) system->Fire();
  return 0;
}

int Move(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 3)) system->Move(IntegerAsFloat(L, 2), IntegerAsFloat(L, 1));
  return 0;
}

int MoveTo(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 4)) {
    system->MoveTo(IntegerAsFloat(L, 3), IntegerAsFloat(L, 2), luabind::BooleanFromTop(L, 1));
  }
  return 0;
}

int Stop(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 1)) system->Stop();
  return 0;
}

// Writes into the system's own copy of the settings, so other systems added from the same
// description keep theirs.
int SetAmount(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 2)) system->info().amount = luabind::IntegerFromTop(L, 1);
  return 0;
}

int SetRelative(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 2)) system->info().relative = luabind::BooleanFromTop(L, 1);
  return 0;
}

template <CVXColor ParticleInfo::*Field>
int SetColor(lua_State* L) {
  if (CVXParticleSystem* system = SystemArg(L, 2)) {
    CVXScriptFile::GetColor(luabind::AnsiFromTop(L, 1).value_or(""), system->info().*Field);
  }
  return 0;
}

// A number setting; a value that is no finite float (NaN, infinities, beyond the float range) is refused so
// that a system never computes with it.
template <float ParticleInfo::*Field>
int SetNumber(lua_State* L) {
  // The check follows the narrowing because 1e39 is finite as a double but infinite as a float.
  CVXParticleSystem* system = SystemArg(L, 2);
  const auto value = static_cast<float>(luabind::NumberFromTop(L, 1));
  if (system != nullptr && std::isfinite(value)) system->info().*Field = value;
  return 0;
}

// A coordinate cut towards zero; one beyond the int range (moved there by a script) answers 0.
lua_Integer Coordinate(float value) {
  // -3.7 gives -3. The bound is 2 to the power 31, exact as a float, and NaN fails the comparison,
  // so it answers 0 too.
  return std::fabs(value) < 2147483648.0f ? static_cast<lua_Integer>(value) : 0;
}

// Answers x and y as two results, also for an unknown id, which gets the coordinates of a default
// vector.
int GetVecLocation(lua_State* L) {
  const CVXParticleSystem* system = SystemArg(L, 1);
  const CVXVector location = system != nullptr ? system->location() : CVXVector();
  lua_pushinteger(L, Coordinate(location.x));
  lua_pushinteger(L, Coordinate(location.y));
  return 2;
}

// The member pointer in each template argument picks the field, so a further float setting needs
// just one more row. The null row ends the list.
constexpr luaL_Reg kFunctions[] = {
    {"AddPS", AddPS},
    {"FireAt", FireAt},
    {"Fire", Fire},
    {"Move", Move},
    {"MoveTo", MoveTo},
    {"Stop", Stop},
    {"SetAmount", SetAmount},
    {"SetStartColor", SetColor<&ParticleInfo::startColor>},
    {"SetEndColor", SetColor<&ParticleInfo::endColor>},
    {"SetColorVar", SetNumber<&ParticleInfo::colorVar>},
    {"SetAlphaVar", SetNumber<&ParticleInfo::alphaVar>},
    {"SetGravityMax", SetNumber<&ParticleInfo::gravityMax>},
    {"SetGravityMin", SetNumber<&ParticleInfo::gravityMin>},
    {"SetDirection", SetNumber<&ParticleInfo::direction>},
    {"SetSpread", SetNumber<&ParticleInfo::spread>},
    {"SetSizeStart", SetNumber<&ParticleInfo::sizeStart>},
    {"SetSizeEnd", SetNumber<&ParticleInfo::sizeEnd>},
    {"SetSizeVar", SetNumber<&ParticleInfo::sizeVar>},
    {"SetLifetime", SetNumber<&ParticleInfo::lifetime>},
    {"SetParticleLifeMin", SetNumber<&ParticleInfo::particleLifeMin>},
    {"SetParticleLifeMax", SetNumber<&ParticleInfo::particleLifeMax>},
    {"SetSpeedMin", SetNumber<&ParticleInfo::speedMin>},
    {"SetSpeedMax", SetNumber<&ParticleInfo::speedMax>},
    {"SetRadialAccelMin", SetNumber<&ParticleInfo::radialAccelMin>},
    {"SetRadialAccelMax", SetNumber<&ParticleInfo::radialAccelMax>},
    {"SetSpinStart", SetNumber<&ParticleInfo::spinStart>},
    {"SetSpinEnd", SetNumber<&ParticleInfo::spinEnd>},
    {"SetSpinVar", SetNumber<&ParticleInfo::spinVar>},
    {"SetTangentialAccelMin", SetNumber<&ParticleInfo::tangentialAccelMin>},
    {"SetTangentialAccelMax", SetNumber<&ParticleInfo::tangentialAccelMax>},
    {"SetRelative", SetRelative},
    {"GetVecLocation", GetVecLocation},
    {nullptr, nullptr},
};

}  // namespace

void RegisterJMParticle(lua_State* L, CVXParticleManager* manager) {
  luabind::StackCheck balanced(L);
  // A light userdata is a bare pointer: Lua neither owns nor frees the manager.
  lua_pushlightuserdata(L, manager);
  lua_setfield(L, LUA_REGISTRYINDEX, kManagerKey); /* registry[key] = manager */
  luabind::RegisterTable(L, "JMParticle", kFunctions);
}
