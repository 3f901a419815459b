/*
 * Puts the hall's icon and menu in the system tray and carries out what the user picks there. The
 * tray's callbacks lead to OnTrayCommand and OnTrayNotify, which command the hall window, start
 * the return to the login or open a web page named in local.ini. The window is looked up at each
 * click, so a choice made after it has closed does nothing to it.
 */
#include "hall/app/tray.h"

#include "hall/app/main_loop.h"
#include "hall/script/hall_icon.h"
#include "hall/script/main_wnd.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "ui/canvas.h"
#include "ui/ui.h"

namespace {

constexpr int kTrayIconSize = 32;
// Every setting of the hall is read into 256 units: at most 255 characters of an address survive.
constexpr int kAddressCapacity = 256;

std::shared_ptr<const ui::Image> TrayIcon() {
  ui::Surface pixels(kTrayIconSize, kTrayIconSize);
  {
    ui::Canvas canvas(pixels);
    for (int y = 0; y < kTrayIconSize; ++y) {
      for (int x = 0; x < kTrayIconSize; ++x) {
        const std::uint32_t argb = HallIconPixel(x, y, kTrayIconSize);
        // The casts keep the low byte of each shift: 0xFF102030 gives red 0x10, green 0x20 and
        // blue 0x30, and the alpha is dropped.
        const ui::Colour colour{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                static_cast<std::uint8_t>(argb)};
        canvas.FillRect(ui::Rect::FromSize(x, y, 1, 1), colour);
      }
    }
  }
  return std::make_shared<const ui::Image>(std::move(pixels));
}

// A missing key reads as the empty default, and then no page opens.
void OpenPage(std::u16string_view key) {
  const std::u16string address = ReadSetting(u"local.ini", u"URL", key, u"", kAddressCapacity);
  if (!address.empty()) platform::OpenWebPage(address);
}

void CommandHallWindow(vx2d::WindowCommand command) {
  if (HasMainWnd()) GetMainWnd()->engine()->WindowCommand(command);
}

}  // namespace

// The entry with command 0 and no text stands between the page links and the game commands;
// OnTrayCommand ignores 0.
std::vector<ui::MenuItem> HallTray::Menu() {
  return {
      {ID_TRAY_HOME, u"官网首页"},    {ID_TRAY_RECHARGE, u"在线充值"},        {0, u""},
      {ID_TRAY_RESTORE, u"还原游戏"}, {ID_TRAY_RETURN_TO_LOGIN, u"返回登陆"}, {ID_TRAY_EXIT, u"退出游戏"}};
}

HallTray::HallTray(std::u16string_view tooltip) {
  // Without a running ui backend no tray is made and tray_ stays empty.
  if (!ui::CurrentBackend()) return;
  ui::Tray::Callbacks callbacks;
  callbacks.onCommand = [](int command) { hallapp::OnTrayCommand(command); };
  // An activation carries no mouse message, so it is passed on as a left press.
  callbacks.onActivate = [] { hallapp::OnTrayNotify(kTrayLeftDown); };
  tray_ = std::make_unique<ui::Tray>(TrayIcon(), std::u16string(tooltip), Menu(), std::move(callbacks));
}

HallTray::~HallTray() = default;

void hallapp::OnTrayNotify(std::uint32_t mouseMessage) {
  // The kit shows the popup menu itself on a right click; its choice arrives through OnTrayCommand.
  if (mouseMessage == kTrayLeftDown || mouseMessage == kTrayLeftDoubleClick) {
    CommandHallWindow(vx2d::WindowCommand::kShow);
  }
}

void hallapp::OnTrayCommand(int command) {
  switch (command) {
    case ID_TRAY_HOME:
      OpenHomePage();
      break;
    case ID_TRAY_RECHARGE:
      OpenRechargePage();
      break;
    case ID_TRAY_RESTORE:
      CommandHallWindow(vx2d::WindowCommand::kShowNoActivate);
      break;
    case ID_TRAY_RETURN_TO_LOGIN:
      GetHallProcess().ReturnToLogin();
      break;
    case ID_TRAY_EXIT:
      // Posted, not closed here: the window goes when its messages are next dispatched, after this
      // callback has returned.
      if (HasMainWnd()) GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
      break;
    default:
      break;
  }
}

void hallapp::OpenHomePage() {
  OpenPage(u"home");
}

void hallapp::OpenRechargePage() {
  OpenPage(u"money");
}
