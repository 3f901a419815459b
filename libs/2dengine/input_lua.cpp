// VXEngine's input state: keys and mouse buttons held, the wheel, and the pointer's image.
#include "libs/2dengine/binding_helpers.h"
#include "libs/2dengine/table_parts.h"

namespace vx2d {
namespace {

using binding::Call;
using binding::PushBool;

// virtual key -> whether it is held down.
int IsKeyDown(lua_State* L) {
  const Call call(L, "IsKeyDown", 1);
  if (call.engine() == nullptr || !call.Numbers({1})) return PushBool(L, false);
  const std::int32_t key = call.args().Integer(1);
  if (key < 0 || key > 255) return PushBool(L, call.Fail("virtual keys are 0 to 255"));
  return PushBool(L, call.engine()->input().KeyDown(key));
}

// 1 left, 2 right, 3 middle -> whether it is held down.
int IsMouseDown(lua_State* L) {
  const Call call(L, "IsMouseDown", 1);
  if (call.engine() == nullptr || !call.Numbers({1})) return PushBool(L, false);
  const std::int32_t button = call.args().Integer(1);
  if (button < 1 || button > 3) return PushBool(L, call.Fail("the buttons are 1 left, 2 right, 3 middle"));
  return PushBool(L, call.engine()->input().ButtonDown(button));
}

// -> the wheel's turn since the last call, in notches (positive away from the user).
int GetWheel(lua_State* L) {
  const Call call(L, "GetWheel", 0);
  lua_pushnumber(L, call.engine() != nullptr ? call.engine()->input().TakeWheel() / 120.0 : 0);
  return 1;
}

// image name, hot x, hot y: the pointer shows the image over the window.
int SetCursor(lua_State* L) {
  const Call call(L, "SetCursor", 3);
  if (call.engine() == nullptr || !call.Text(1) || !call.Numbers({2, 3})) return PushBool(L, false);
  return PushBool(L, call.engine()->SetCursorImage(*call.args().Text(1), call.args().Integer(2),
                                                   call.args().Integer(3)) ||
                         call.Fail("the image cannot be read or the window is not open"));
}

// CURSOR_ARROW, CURSOR_HAND, CURSOR_IBEAM, CURSOR_WAIT, CURSOR_MOVE, CURSOR_NO.
int SetSystemCursor(lua_State* L) {
  const Call call(L, "SetSystemCursor", 1);
  if (call.engine() == nullptr || !call.Numbers({1})) return PushBool(L, false);
  return PushBool(L, call.engine()->SetSystemCursor(call.args().Integer(1)) || call.Fail("no such cursor"));
}

constexpr luaL_Reg kFunctions[] = {
    {"IsKeyDown", IsKeyDown}, {"IsMouseDown", IsMouseDown},         {"GetWheel", GetWheel},
    {"SetCursor", SetCursor}, {"SetSystemCursor", SetSystemCursor}, {nullptr, nullptr},
};

}  // namespace

void RegisterInputFunctions(lua_State* L, SdlEngine& engine) {
  luabind::ExtendTable(L, "VXEngine", kFunctions,
                       {
                           {"CURSOR_ARROW", 0},
                           {"CURSOR_HAND", 1},
                           {"CURSOR_IBEAM", 2},
                           {"CURSOR_WAIT", 3},
                           {"CURSOR_MOVE", 4},
                           {"CURSOR_NO", 5},
                       },
                       engine.scriptId());
}

}  // namespace vx2d
