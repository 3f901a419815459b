// The two loops of the hall's user-interface thread and the phases around them.
//
//   login phase: wait for input, a posted message or the 40 ms deadline; pump the kit; pass over the queue
//   main phase:  wait in the engine for input or the 40 ms deadline; pump the engine, the kit and the hall
//                window's posted messages; on the deadline, Tick: drain the queue, then the frame step
#include "hall/app/main_loop.h"

#include "hall/app/login_phase.h"
#include "hall/app/tray.h"
#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/login/login_messages.h"
#include "hall/media/music.h"
#include "hall/net/packet_registry.h"
#include "hall/script/main_wnd.h"
#include "libs/commlib/client_socket.h"
#include "platform/frame_clock.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "ui/ui.h"

namespace {

LoginDialogFactory& TheLoginDialogFactory() {
  static LoginDialogFactory factory;
  return factory;
}

}  // namespace

void SetLoginDialogFactory(LoginDialogFactory factory) {
  TheLoginDialogFactory() = std::move(factory);
}

bool HasLoginDialogFactory() {
  return static_cast<bool>(TheLoginDialogFactory());
}

int hallapp::HallProcess::Init() {
  frameClock_ = std::make_unique<platform::FrameClock>();
  commlib::InitSocket::StartUp();
  return 1;
}

void hallapp::HallProcess::DispatchToHallWindow(AppEvent& record) {
  if (HasMainWnd()) GetMainWnd()->script().OnMessage(record);
  if (record.kind == kPacketEvent) {
    PacketRegistry::Instance().Delete(record.param1);
    record.param1 = 0;
  }
}

bool hallapp::HallProcess::RunLoginPhase(int showCommand) {
  const LoginDialogFactory& factory = TheLoginDialogFactory();
  if (!factory) return false;
  std::unique_ptr<ui::Dialog> dialog = factory(showCommand);
  if (dialog == nullptr) return false;
  app_.loginDialog = dialog->handle();
  while (!ui::QuitRequested()) {
    ui::WaitAndPump(frameClock_->WaitMilliseconds());
    if (ui::QuitRequested()) break;
    // Every wake runs the pump, as the original's loop did after each message; the deadline is taken so that
    // the next wait sleeps again.
    frameClock_->ConsumeTick();
    PumpLoginPhase();
  }
  app_.loginDialog = ui::kNoWindow;
  dialog.reset();
  // The dialog's quit ended this loop only; modal boxes of the main phase must run.
  ui::ClearQuit();
  return true;
}

void hallapp::HallProcess::PumpLoginPhase() {
  AppEvent record;
  while (app_.TakeEvent(record)) {
    if (record.kind == kMessageEvent) {
      switch (record.param2) {
        case MSG_QUIT:
          ui::PostQuit(0);
          return;
        case MSG_LOGIN_CONNECTED: {
          int busy = 0;
          ui::Send(app_.loginDialog, WM_LOGIN_GET_STATE, reinterpret_cast<std::intptr_t>(&busy), 0);
          if (busy == 1) {
            // Looked at again on the next pass, once the dialog is no longer busy.
            app_.PostEvent(MakeMessageEvent(MSG_LOGIN_CONNECTED));
            return;
          }
          break;
        }
        case MSG_RETURN_TO_LOGIN:
          ReturnToLogin();
          break;
        default:
          DispatchToHallWindow(record);
          break;
      }
    } else if (record.kind == kPacketEvent) {
      DispatchToHallWindow(record);
    }
  }
}

bool hallapp::HallProcess::Tick() {
  if (!DrainQueue()) return false;
  CJMMainWnd* window = GetMainWnd();
  window->FrameStep();
  CVXMusicTable::Instance().Update(HasMainWnd() && window->HasFocus(), Options().bBkSound != 0);
  return true;
}

bool hallapp::HallProcess::DrainQueue() {
  AppEvent record;
  while (app_.TakeEvent(record)) {
    if (record.kind == kMessageEvent && record.param2 == MSG_RETURN_TO_LOGIN) {
      ReturnToLogin();
    } else if (record.kind == kMessageEvent || record.kind == kPacketEvent) {
      DispatchToHallWindow(record);
    }
    // Later records stay queued.
    if (record.kind == kMessageEvent && record.param2 == MSG_QUIT) return false;
  }
  return true;
}

int hallapp::HallProcess::Run() {
  const CVXLogManager* log = CVXLogManager::GetSingletonPtr();
  const std::uint64_t faultsBefore = log->CriticalCount();
  if (OpenHallWindow()) return RunMainLoop();
  // The login succeeded and nothing would be on screen: say why the hall ends here, as the engine logged it.
  const std::u16string reason =
      log->CriticalCount() != faultsBefore ? platform::Utf8ToWide(log->LastCritical()) : u"";
  ui::MessageBox(ui::kNoWindow,
                 reason.empty() ? u"无法打开游戏大厅窗口。" : u"无法打开游戏大厅窗口：" + reason, u"错误",
                 ui::kMbOk | ui::kMbIconError);
  return 0;
}

bool hallapp::HallProcess::OpenHallWindow() {
  CJMMainWnd* window = GetMainWnd();
  if (window->Create(GetTitle(), Options().nWidth, Options().nHeight) == 0) return false;
  // Message boxes and file dialogs open above the hall window, not behind it.
  ui::SetForeignOwner(window->engine()->NativeWindow());
  window->NotifyTimersChanged();
  app_.StartTimer(TIMER_RESERVED, kKeepAlivePeriodMs, TIMER_RESERVED);
  window->NotifyTimersChanged();
  app_.StartTimer(TIMER_KEEPALIVE, kKeepAlivePeriodMs, TIMER_KEEPALIVE);
  return true;
}

int hallapp::HallProcess::RunMainLoop() {
  const HallTray tray(GetTitle());
  for (;;) {
    if (HasMainWnd()) {
      vx2d::Engine* engine = GetMainWnd()->engine();
      if (engine->WaitForInput(frameClock_->NextTick())) engine->PumpEvents();
    } else {
      ui::WaitAndPump(frameClock_->WaitMilliseconds());
    }
    ui::PumpPending();
    DispatchMainWndMessages();
    if (app_.TakeQuitMessage()) return 1;
    if (!frameClock_->ConsumeTick()) continue;
    if (!Tick()) return 0;
    if (afterTick && !afterTick()) return 0;
  }
}

void hallapp::HallProcess::ReturnToLogin() {
  if (HasMainWnd()) GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
  app_.ReleaseInstanceGuard();
  if (!loginProgram.empty()) platform::Spawn(loginProgram, {"-n"});
}

void hallapp::HallProcess::Shutdown() {
  CVXMusicTable::Instance().Clear();
  commlib::InitSocket::CleanUp();
  frameClock_.reset();
  if (HasMainWnd()) {
    GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
    DispatchMainWndMessages();
  }
}

const std::u16string& hallapp::HallProcess::GetTitle() {
  if (title_.empty()) {
    title_ = ReadSetting(u"local.ini", u"Name", u"Name", u"", 256) +
             ReadSetting(u"game.ini", u"VERSION", u"version", u"", 256);
  }
  return title_;
}

hallapp::HallProcess& hallapp::GetHallProcess() {
  static HallProcess process(*GetApp());
  return process;
}
