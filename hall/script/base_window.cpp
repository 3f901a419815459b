/*
 * Passes engine events, queued events and the frame steps on to functions of the Lua table
 * l_GameWnd. OnEvent and OnMessage sort their records by type and call the matching callback,
 * which in turn goes through CallHandler with a lambda that pushes its arguments. CallHandler does
 * the stack handling and turns the script's answer into a bool. InitWindow registers the window
 * with the engine before the script's own initialisation runs, so scripts need to be loaded before
 * it is called.
 */
#include "hall/script/base_window.h"

#include <lua.hpp>

#include <cstring>
#include <string>

#include <vx/build_settings.h>

#include "hall/net/packet_registry.h"
#include "hall/script/script_tables.h"
#include "libs/luabind/lua_helpers.h"
#include "platform/text.h"

namespace {

constexpr char kWindowTable[] = "l_GameWnd";

}  // namespace

CVXGameMain::CVXGameMain() {
  // Each hall window's object gets its own value; wrapping past the int range skips 0.
  static std::int32_t last = 0;
  // The limit is tested before adding, since signed overflow is undefined in C++. The first object
  // gets 1, and INT32_MAX is followed by 1 again.
  last = last == INT32_MAX ? 1 : last + 1;
  scriptId_ = last;
}

// GetFunction leaves the function and the table as self on the stack, so the argument count is
// whatever `push` added plus one: three pushed values make a call with four arguments. A missing
// function and a failing call both give false, whatever `withoutState` says.
template <typename PushArguments>
bool CVXBaseWindow::CallHandler(const char* name, bool withoutState, PushArguments push) {
  lua_State* L = State();
  if (L == nullptr) return withoutState;
  const luabind::StackCheck balanced(L);
  const luabind::StackRestore restore(L);
  if (!GetFunction(kWindowTable, name)) return false;
  const int before = lua_gettop(L);
  push(L);
  if (Call(lua_gettop(L) - before + 1, 1) != 0) return false;
  // The type is tested as well because lua_toboolean alone takes every value but nil and false as
  // true, so a script returning 0 or 'false' would count as having handled the event.
  return lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0;
}

bool CVXBaseWindow::OnEvent(const EngineEvent& event) {
  switch (event.type) {
    case kEngineEventGui:
      return OnGUIEvent(event.gui);
    case kEngineEventMouse:
      return OnMouseEvent(event.mouse);
    case kEngineEventKey:
      // Only the release is caught here; the press goes on to OnKeyEvent. The release counts as
      // handled even when there is no engine to take the picture.
      if (event.key.keyCode == kPrintScreenKey && event.key.pressed == 0) {
        if (vx2d::Engine* engine = Engine(); engine != nullptr) {
          engine->PrintScreen();
          engine->SendText(platform::AnsiToWide(vx::settings::kPrintScreenUrl));
        }
        return true;
      }
      return OnKeyEvent(event.key);
    default:
      return false;
  }
}

bool CVXBaseWindow::OnGUIEvent(const EngineEvent::Gui& gui) {
  return CallHandler("lf_GUIEvent", true, [&gui](lua_State* L) {
    lua_pushinteger(L, gui.code);
    vx2d::PushElementValue(L, gui.sender);
    vx2d::PushElementValue(L, gui.second);
  });
}

bool CVXBaseWindow::OnMouseEvent(const EngineEvent::Mouse& mouse) {
  return CallHandler("lf_MouseEvent", false, [&mouse](lua_State* L) {
    lua_pushinteger(L, mouse.code);
    lua_pushnumber(L, mouse.x);
    lua_pushnumber(L, mouse.y);
    lua_pushnumber(L, mouse.third);
  });
}

bool CVXBaseWindow::OnKeyEvent(const EngineEvent::Key& key) {
  return CallHandler("lf_KeyEvent", true, [&key](lua_State* L) {
    lua_pushinteger(L, key.keyCode);
    lua_pushinteger(L, key.position);
    lua_pushinteger(L, key.pressed);
    lua_pushinteger(L, key.control);
    lua_pushinteger(L, key.shift);
    lua_pushinteger(L, key.alt);
  });
}

bool CVXBaseWindow::OnSystemMessage(const AppEvent& record) {
  return CallHandler("lf_SystemMessage", true, [&record](lua_State* L) {
    lua_pushinteger(L, record.param1);
    lua_pushinteger(L, record.param2);
    lua_pushinteger(L, record.param3);
    lua_pushinteger(L, record.param4);
    // The length is bounded, so a text that fills its array without a terminator is read for at
    // most kAppEventTextSize - 1 bytes.
    lua_pushlstring(L, record.text, strnlen(record.text, kAppEventTextSize - 1));
  });
}

bool CVXBaseWindow::OnPacketMessage(std::int32_t command, std::int32_t packetHandle) {
  return CallHandler("lf_PacketMessage", true, [command, packetHandle](lua_State* L) {
    lua_pushinteger(L, command);
    lua_pushinteger(L, packetHandle);
  });
}

bool CVXBaseWindow::OnUserMessage(std::uintptr_t, std::int32_t code, std::uint32_t value) {
  return CallHandler("lf_UserMessage", true, [code, value](lua_State* L) {
    lua_pushinteger(L, code);
    // Sent as decimal text, so the full unsigned range arrives unchanged: 4294967295 becomes
    // "4294967295" whatever the width of lua_Integer.
    luabind::PushAnsi(L, std::to_string(value));
  });
}

bool CVXBaseWindow::OnMessage(const AppEvent& record) {
  switch (record.kind) {
    case kMessageEvent:
      return OnSystemMessage(record);
    case kPacketEvent: {
      // The record carries only the packet's handle; the command is taken from the registered
      // packet. If the handle no longer finds one, the event counts as handled and the script
      // isn't called.
      const CVXPacket* packet = PacketRegistry::Instance().Find(record.param1);
      return packet != nullptr ? OnPacketMessage(packet->Command(), record.param1) : true;
    }
    default:
      return false;
  }
}

void CVXBaseWindow::RegisterFunctions(lua_State* L) {
  RegisterHallTables(L, Engine());
}

void CVXBaseWindow::InitWindow() {
  lua_State* L = State();
  if (L == nullptr) return;
  // Skipped along with the script call when there is no state, so a window without scripts does
  // not become the receiver here.
  if (vx2d::Engine* engine = Engine(); engine != nullptr) engine->SetEventReceiver(this);
  luabind::StackRestore restore(L);
  if (GetFunction(kWindowTable, "lf_InitWindow")) Call(1, 0);
}

bool CVXBaseWindow::FrameUpdate() {
  return CallHandler("lf_FrameUpdate", true, [](lua_State*) {});
}

bool CVXBaseWindow::BeginRender() {
  return CallHandler("lf_BeginRender", true, [](lua_State*) {});
}

bool CVXBaseWindow::EndRender() {
  return CallHandler("lf_EndRender", true, [](lua_State*) {});
}
