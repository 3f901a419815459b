// The notification-area icon with its popup menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/image.h"

namespace ui {

struct MenuItem {
  int command = 0;  // 0: a separator
  std::u16string text;
};

class NativeTray;

// Callbacks run on the UI thread while the loop pumps. At most one tray icon is expected per program.
class Tray {
 public:
  struct Callbacks {
    std::function<void(int command)> onCommand;
    std::function<void()> onActivate;  // a left click on the icon, where the desktop reports one
  };

  Tray(std::shared_ptr<const Image> icon, std::u16string tooltip, std::vector<MenuItem> menu,
       Callbacks callbacks);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  void SetTooltip(std::u16string tooltip);
  const std::vector<MenuItem>& menu() const { return menu_; }

  // The toolkit side reports through these.
  void Choose(int command) const;
  void Activate() const;

 private:
  std::vector<MenuItem> menu_;
  Callbacks callbacks_;
  std::unique_ptr<NativeTray> native_;
};

}  // namespace ui
