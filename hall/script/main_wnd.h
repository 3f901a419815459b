// CJMMainWnd: the hall window. The engine owns the real window; this object runs the creation sequence that
// loads the packs and scripts, the frame step of every tick and the window procedure fed by the engine.
//
//   no object --GetMainWnd--> object without window --Create--> running --close--> destroyed (quit posted,
//   object deleted; the next GetMainWnd makes an empty object, which counts as no hall window)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hall/engine/engine.h"
#include "hall/media/particles.h"
#include "hall/script/base_window.h"
#include "libs/luarun/bounded_state.h"

class CJMMainWnd : public IEventReceiver {
 public:
  // Window messages of the hall window's procedure besides the engine's (libs/2dengine/engine.h).
  static constexpr std::uint32_t kWmCreate = 0x0001;
  static constexpr std::uint32_t kWmDestroy = 0x0002;
  static constexpr std::uint32_t kWmClose = vx2d::kWmClose;
  static constexpr std::uint32_t kWmCommand = 0x0111;
  static constexpr std::uint32_t kWmTrayNotify = 0x0464;

  // The name of the hall window towards the engine.
  static constexpr WindowHandle kWindowHandle = 1;

  // The packs of the hall window, below the application folder, in the order they are searched.
  static constexpr const char16_t* kPacks[] = {u"hall\\sound\\sound.vxp",   u"hall\\Image\\image.vxp",
                                               u"hall\\Script\\script.vxp", u"hall\\UI\\ui.vxp",
                                               u"hall\\prop\\prop.vxp",     u"login.vxp"};
  static constexpr char kScriptList[] = "Hall\\Script\\GameWnd.ll";
  static constexpr char16_t kCaptionPrefix[] = u"游戏平台，帐号：";

  // How the window makes its engine object; tests put a recording engine in place of the real one.
  using EngineFactory = std::function<vx2d::Engine*(int width, int height, IEventReceiver* owner)>;
  static void SetEngineFactory(EngineFactory factory);
  // The script runner's debugging aid: Lua's standard libraries in the window's script state.
  static void SetOpenStandardLibraries(bool open);
  // The script runner's choice of limits for the window's script state (this build's by default).
  static void SetScriptLimits(const luarun::Limits& limits);
  // The script runner's tracebacks and reports of failing listed scripts (CVXGameScript::SetDebugReports).
  static void SetDebugReports(bool on);

  CJMMainWnd() = default;
  ~CJMMainWnd() override;
  CJMMainWnd(const CJMMainWnd&) = delete;
  CJMMainWnd& operator=(const CJMMainWnd&) = delete;

  bool OnEvent(const EngineEvent&) override { return false; }

  // Runs the creation sequence. 1 when the window exists, 0 when the engine could not make it.
  int Create(std::u16string_view title, int width, int height);
  // One tick's drawing: engine update with the time since creation, then the frame.
  void FrameStep();
  // The script runner's reload: the script state is closed and nothing of its run reaches the next one (its
  // timers stop, the server connections close, the events queued for it and the packets it held go, its
  // sounds and particle systems too); the engine drops what the scripts made and its packs, and the packs,
  // the script list and lf_InitWindow run again on the same window, which then connects the hall and
  // picture connections as at its creation. False when the window has no engine.
  bool ReloadScripts();
  std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // Tells the engine that the application's timers are about to change (before every StartTimer and
  // KillTimer).
  void NotifyTimersChanged();
  // Queues a message for the window (UI thread only); DispatchMainWndMessages delivers it.
  void PostMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

  WindowHandle hwnd() const { return hwnd_; }
  vx2d::Engine* engine() const { return engine_; }
  CVXGameMain* gameMain() const { return gameMain_.get(); }
  // The particle systems of the window's scripts, advanced on every engine frame and drawn over the frame.
  CVXParticleManager* particles() const { return particles_.get(); }
  // True while the window has the keyboard focus (from the engine's activate messages).
  bool HasFocus() const { return focused_; }
  CVXBaseWindow& script() { return script_; }
  std::uint32_t startTime() const { return startTime_; }

 private:
  friend void DispatchMainWndMessages();

  bool RunCreationSequence(std::u16string_view title, int width, int height);
  // False when the script list cannot be read.
  bool LoadPacksAndScripts();
  // Ends what the closed script state's run started or was sent (ReloadScripts).
  void EndScriptRun();
  void OnClose();
  void OnDestroy();

  WindowHandle hwnd_ = 0;
  vx2d::Engine* engine_ = nullptr;
  std::unique_ptr<CVXGameMain> gameMain_;
  CVXBaseWindow script_;
  std::unique_ptr<CVXParticleManager> particles_;
  bool focused_ = false;
  std::uint32_t startTime_ = 0;
  std::deque<vx2d::WindowMessage> posted_;
};

// The hall window object, constructing an empty one (no window) when there is none.
CJMMainWnd* GetMainWnd();
// True when a hall window object with an engine exists (without constructing one).
bool HasMainWnd();
// Delivers the messages posted to the hall window, outside the engine's event pump because a close releases
// the engine. Stops when the window is destroyed.
void DispatchMainWndMessages();
