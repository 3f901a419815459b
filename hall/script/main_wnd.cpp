#include "hall/script/main_wnd.h"

#include <chrono>
#include <vector>

#include "hall/core/app.h"
#include "hall/media/music.h"
#include "hall/net/connections.h"
#include "hall/net/packet_registry.h"
#include "hall/script/hall_icon.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 32;

// Only the window's own destruction deletes the object; one still open at process exit is left to the system,
// since the engine it would release may already be gone by then.
CJMMainWnd*& Holder() {
  static CJMMainWnd* window = nullptr;
  return window;
}

CJMMainWnd::EngineFactory& Factory() {
  static CJMMainWnd::EngineFactory factory;
  return factory;
}

bool& OpenStandardLibraries() {
  static bool open = false;
  return open;
}

luarun::Limits& ScriptLimits() {
  static luarun::Limits limits = luarun::DefaultLimits();
  return limits;
}

bool& DebugReports() {
  static bool on = false;
  return on;
}

// Milliseconds of a monotonic clock, wrapping at 32 bits like the system's multimedia timer.
std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The hall and picture connections, to the endpoints the login left in the application object. An endpoint
// that was never set (the script runner without servers) is tried too: the socket refuses its empty host
// without resolving it, and the scripts hear of it as of any failed connect.
void ConnectHallServers() {
  CVXApp* app = GetApp();
  const ServerEndpoint* hall = app->Endpoint(kHallConnection);
  GetClientNet().Connect(hall->host.c_str(), hall->port);
  const ServerEndpoint* picture = app->Endpoint(kPictureConnection);
  GetPicNet().Connect(picture->host.c_str(), picture->port);
}

// The fixed step of the particles on every engine frame.
constexpr float kParticleStep = 0.04f;

// The engine callbacks fetch the window each time: they may run while it is being replaced.
bool OnFrameUpdate() {
  CJMMainWnd* window = GetMainWnd();
  if (CVXParticleManager* particles = window->particles()) particles->UpdateAll(kParticleStep);
  return window->script().FrameUpdate();
}

bool OnBeginRender() {
  return GetMainWnd()->script().BeginRender();
}

bool OnEndRender() {
  return GetMainWnd()->script().EndRender();
}

}  // namespace

void CJMMainWnd::SetEngineFactory(EngineFactory factory) {
  Factory() = std::move(factory);
}

void CJMMainWnd::SetOpenStandardLibraries(bool open) {
  OpenStandardLibraries() = open;
}

void CJMMainWnd::SetScriptLimits(const luarun::Limits& limits) {
  ScriptLimits() = limits;
}

void CJMMainWnd::SetDebugReports(bool on) {
  DebugReports() = on;
}

CJMMainWnd* GetMainWnd() {
  CJMMainWnd*& window = Holder();
  if (window == nullptr) window = new CJMMainWnd();
  return window;
}

bool HasMainWnd() {
  return Holder() != nullptr && Holder()->engine() != nullptr;
}

CJMMainWnd::~CJMMainWnd() {
  script_.Close();
  particles_.reset();
  if (engine_ != nullptr) engine_->Release();
}

int CJMMainWnd::Create(std::u16string_view title, int width, int height) {
  if (engine_ != nullptr) return 0;
  return RunCreationSequence(title, width, height) ? 1 : 0;
}

bool CJMMainWnd::RunCreationSequence(std::u16string_view title, int width, int height) {
  hwnd_ = kWindowHandle;
  gameMain_ = std::make_unique<CVXGameMain>();
  startTime_ = TickCount();

  const EngineFactory& factory = Factory();
  engine_ = factory ? factory(width, height, this) : CreateEngineObject(width, height, 1, this);
  if (engine_ == nullptr) {
    hwnd_ = 0;
    return false;
  }
  engine_->SetState(kStateOwnCursor, 0);
  engine_->SetState(kStateGui, 1);
  engine_->SetState(kStateFullscreen, 0);
  engine_->SetText(kTextWindowTitle, title);
  engine_->SetText(kTextLogFile, u"log.txt");
  engine_->SetCallback(kCallbackFrameUpdate, OnFrameUpdate);
  engine_->SetCallback(kCallbackBeginRender, OnBeginRender);
  engine_->SetCallback(kCallbackEndRender, OnEndRender);
  engine_->SetValue(kValueFrameRate, 25);
  engine_->SetState(kStateTextInput, 1);
  engine_->SetState(kStateShowOnInit, 1);
  engine_->SetSmallIcon(HallIconBmp(kSmallIconSize));
  engine_->SetLargeIcon(HallIconBmp(kLargeIconSize));
  // Made at its place and shown there once, instead of centred, shown and then moved.
  engine_->MoveWindow(0, 0);
  engine_->SetWindowMessageHook([](WindowHandle hwnd, const vx2d::WindowMessage& message) {
    CJMMainWnd* window = GetMainWnd();
    if (hwnd != window->hwnd()) return;
    if (message.message == vx2d::kWmActivate) window->focused_ = message.wParam != 0;
    if (message.message == kWmClose) {
      // Closing releases the engine, which is pumping right now: handle it once the pump has returned.
      window->PostMessage(message.message, message.wParam, message.lParam);
    } else {
      window->WindowProc(message.message, message.wParam, message.lParam);
    }
  });

  particles_ = std::make_unique<CVXParticleManager>(engine_);

  // Without its engine window there is nothing to show or close, so the hall window does not exist.
  if (!engine_->Init(hwnd_)) {
    particles_.reset();
    engine_->Release();
    engine_ = nullptr;
    gameMain_.reset();
    hwnd_ = 0;
    return false;
  }
  // Without the list the window stays empty: no caption, no server connections.
  if (LoadPacksAndScripts()) ConnectHallServers();
  return true;
}

bool CJMMainWnd::LoadPacksAndScripts() {
  for (const char16_t* pack : kPacks) engine_->AddPack(AppFolder() + pack);

  const std::uint8_t* list = nullptr;
  std::uint32_t listSize = 0;
  if (!engine_->ReadFile(kScriptList, &list, &listSize)) return false;
  script_.SetEngine(engine_);
  script_.SetOpenStandardLibraries(OpenStandardLibraries());
  script_.SetLimits(ScriptLimits());
  script_.SetDebugReports(DebugReports());
  script_.RunScriptList(list, listSize);
  script_.InitWindow();
  engine_->SetCaption(std::u16string(kCaptionPrefix) + GetApp()->player.NickName());
  return true;
}

bool CJMMainWnd::ReloadScripts() {
  if (engine_ == nullptr) return false;
  script_.Close();
  EndScriptRun();
  engine_->ResetForReload();
  if (LoadPacksAndScripts()) ConnectHallServers();
  return true;
}

void CJMMainWnd::EndScriptRun() {
  CVXApp& app = *GetApp();
  NotifyTimersChanged();
  app.KillScriptTimers();
  // Returns once each connection's closed event is queued: no event of the old run comes after this.
  CloseAllConnections();
  // A quit or return to the login asked for stays asked for; what was queued for the scripts goes.
  std::vector<AppEvent> requests;
  AppEvent record;
  while (app.TakeEvent(record)) {
    if (record.kind == kMessageEvent && (record.param2 == MSG_QUIT || record.param2 == MSG_RETURN_TO_LOGIN))
      requests.push_back(record);
  }
  for (const AppEvent& request : requests) app.PostEvent(request);
  PacketRegistry::Instance().DeleteAll();  // the dropped events' packets and those the scripts kept
  CVXMusicTable::Instance().Clear();
  if (particles_ != nullptr) particles_->DeleteAll();
}

void CJMMainWnd::FrameStep() {
  if (engine_ == nullptr) return;
  engine_->Update(static_cast<float>(TickCount() - startTime_));
  engine_->BeginFrame(0);
  engine_->ClearFrame(0);
  engine_->RenderFrame();
  if (particles_ != nullptr) particles_->RenderAll();
  engine_->EndFrame();
}

void CJMMainWnd::NotifyTimersChanged() {
  constexpr int kTimersChanged = 18;
  if (engine_ != nullptr) engine_->Notify(kTimersChanged);
}

void CJMMainWnd::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  posted_.push_back({message, wParam, lParam});
}

std::intptr_t CJMMainWnd::WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kWmClose:
      OnClose();  // destroys this object
      return 0;
    case kWmCommand:
    case kWmTrayNotify:
      // The tray calls the top layer's handlers directly (hall/app/tray.cpp); nothing else sends these.
      return 1;
    default:
      break;
  }
  std::intptr_t result = 0;
  if (engine_ != nullptr && hwnd_ != 0 && engine_->HandleMessage(hwnd_, message, wParam, lParam, &result)) {
    return result;
  }
  return 0;
}

void CJMMainWnd::OnClose() {
  GetApp()->ReleaseInstanceGuard();
  OnDestroy();
}

void CJMMainWnd::OnDestroy() {
  gameMain_.reset();
  // The script state goes before the particles it reaches and the engine whose functions it holds.
  script_.Close();
  particles_.reset();
  if (engine_ != nullptr) engine_->Release();
  engine_ = nullptr;
  GetApp()->PostQuitMessage(0);
  Holder() = nullptr;
  delete this;
}

void DispatchMainWndMessages() {
  for (;;) {
    CJMMainWnd* window = Holder();
    if (window == nullptr || window->posted_.empty()) return;
    const vx2d::WindowMessage message = window->posted_.front();
    window->posted_.pop_front();
    window->WindowProc(message.message, message.wParam, message.lParam);
  }
}
