// The script window: engine events, queued events and the frame reach the scripts through the callbacks of
// the global table l_GameWnd, looked up by name at every call and called with the table as self.
#pragma once

#include <cstdint>

#include "hall/core/app_event.h"
#include "hall/engine/engine.h"
#include "hall/script/game_script.h"

// Receives the records of the application's event queue.
class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;
  virtual bool OnMessage(const AppEvent& record) = 0;
};

// Stands for the hall window while it exists; handles no engine event.
class CVXGameMain : public IEventReceiver {
 public:
  CVXGameMain();
  bool OnEvent(const EngineEvent&) override { return false; }
  // What scripts see as VXGame.Pointer: a non-zero value of this object, never its address.
  std::int32_t ScriptId() const { return scriptId_; }

 private:
  std::int32_t scriptId_;
};

// Every callback answers true only when the script returned the boolean true. Without a state the event
// callbacks report handled (true), except the mouse callback (false).
class CVXBaseWindow : public IEventReceiver, public IMessageReceiver, public CVXGameScript {
 public:
  // Virtual key of Print Screen: its release takes a screenshot and never reaches the scripts.
  static constexpr std::uint16_t kPrintScreenKey = 44;

  ~CVXBaseWindow() override = default;

  bool OnEvent(const EngineEvent& event) override;
  virtual bool OnGUIEvent(const EngineEvent::Gui& gui);
  virtual bool OnMouseEvent(const EngineEvent::Mouse& mouse);
  virtual bool OnKeyEvent(const EngineEvent::Key& key);
  virtual bool OnSystemMessage(const AppEvent& record);
  virtual bool OnPacketMessage(std::int32_t command, std::int32_t packetHandle);
  virtual bool OnUserMessage(std::uintptr_t ignored, std::int32_t code, std::uint32_t value);

  bool OnMessage(const AppEvent& record) override;
  void RegisterFunctions(lua_State* L) override;

  // lf_InitWindow, after the window has become the engine's event receiver.
  void InitWindow();
  bool FrameUpdate();
  bool BeginRender();
  bool EndRender();

 private:
  // Calls l_GameWnd[name] with the arguments `push` puts on the stack; true only for a boolean true result.
  template <typename PushArguments>
  bool CallHandler(const char* name, bool withoutState, PushArguments push);
};
