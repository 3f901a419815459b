// The hall's notification-area icon and its popup menu "托盘", alive while the main phase runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tray.h"

// Tray commands, in the menu's order.
inline constexpr int ID_TRAY_HOME = 32785;
inline constexpr int ID_TRAY_RECHARGE = 32788;
inline constexpr int ID_TRAY_RESTORE = 32778;
inline constexpr int ID_TRAY_RETURN_TO_LOGIN = 32804;
inline constexpr int ID_TRAY_EXIT = 32776;

// Mouse messages of a tray notification.
inline constexpr std::uint32_t kTrayLeftDown = 0x201;
inline constexpr std::uint32_t kTrayLeftDoubleClick = 0x203;
inline constexpr std::uint32_t kTrayRightDown = 0x204;

class HallTray {
 public:
  // No icon when the window kit has not been started.
  explicit HallTray(std::u16string_view tooltip);
  ~HallTray();
  HallTray(const HallTray&) = delete;
  HallTray& operator=(const HallTray&) = delete;

  // The menu's items in order; command 0 is the separator.
  static std::vector<ui::MenuItem> Menu();

 private:
  std::unique_ptr<ui::Tray> tray_;
};

namespace hallapp {

// What a tray notification with this mouse message does (a left click shows the hall window).
void OnTrayNotify(std::uint32_t mouseMessage);
// A menu command of the tray; unknown commands do nothing.
void OnTrayCommand(int command);
// The local.ini [URL] home and money pages in the browser; nothing when not set.
void OpenHomePage();
void OpenRechargePage();

}  // namespace hallapp
