#include "hall/media/geometry_lua.h"

#include <array>
#include <cmath>

#include "hall/media/geometry.h"
#include "libs/luabind/lua_helpers.h"

namespace {

// A coordinate cut towards zero (the shared integer reader rounds) and wrapped to 32 bits.
std::int32_t Coordinate(lua_State* L, int fromTop) {
  return luabind::ToInt32(std::trunc(luabind::NumberFromTop(L, fromTop)));
}

// The eight coordinates from the top eight places of the stack (x1 deepest).
std::array<GeoPoint, 4> Points(lua_State* L) {
  std::array<GeoPoint, 4> points;
  for (int i = 0; i < 4; ++i) {
    points[static_cast<std::size_t>(i)] = {Coordinate(L, 8 - 2 * i), Coordinate(L, 7 - 2 * i)};
  }
  return points;
}

int Intersect(lua_State* L) {
  const auto p = Points(L);
  lua_pushboolean(L, SegmentsIntersect(p[0], p[1], p[2], p[3]));
  return 1;
}

int LineInterPoint(lua_State* L) {
  const auto p = Points(L);
  const std::optional<GeoPoint> crossing = LineCrossing(p[0], p[1], p[2], p[3]);
  if (!crossing) {
    lua_pushinteger(L, 0);
    return 1;
  }
  lua_pushinteger(L, crossing->x);
  lua_pushinteger(L, crossing->y);
  return 2;
}

constexpr luaL_Reg kFunctions[] = {
    {"Intersect", Intersect},
    {"LineInterPoint", LineInterPoint},
    {nullptr, nullptr},
};

}  // namespace

void RegisterVXGeometry(lua_State* L) {
  luabind::RegisterTable(L, "VXGeometry", kFunctions);
}
