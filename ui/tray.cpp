/*
 * Keeps the tray's menu and callbacks and leaves the icon to a native part made by the running
 * back end, if there is one.
 */
#include "ui/tray.h"

#include "ui/backend.h"

namespace ui {

Tray::Tray(std::shared_ptr<const Image> icon, std::u16string tooltip, std::vector<MenuItem> menu,
           Callbacks callbacks)
    : menu_(std::move(menu)), callbacks_(std::move(callbacks)) {
  // The menu and callbacks are already set when the back end receives this object.
  if (BackendImpl* backend = kit::backend()) native_ = backend->CreateTray(*this, icon.get(), tooltip);
}

Tray::~Tray() = default;

void Tray::SetTooltip(std::u16string tooltip) {
  if (native_) native_->SetTooltip(tooltip);
}

// Command 0 marks separators, so it is refused like commands not in the menu.
void Tray::Choose(int command) const {
  const bool listed = std::any_of(menu_.begin(), menu_.end(), [command](const MenuItem& item) {
    return item.command != 0 && item.command == command;
  });
  if (listed && callbacks_.onCommand) callbacks_.onCommand(command);
}

void Tray::Activate() const {
  if (callbacks_.onActivate) callbacks_.onActivate();
}

}  // namespace ui
