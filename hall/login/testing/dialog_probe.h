// What the login dialog tests share: the popup messages a dialog posts kept instead of shown, and the text of
// a fixed UTF-16 slot in a packet body. Test code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hall/login/login_messages.h"
#include "platform/little_endian.h"

namespace login_testing {

struct Popup {
  std::u16string title;
  std::u16string text;
  bool operator==(const Popup&) const = default;
};

inline std::u16string TextAt(std::intptr_t parameter) {
  const auto* units = reinterpret_cast<const char16_t*>(parameter);
  return units != nullptr ? std::u16string(units) : std::u16string();
}

// The dialog `Dlg` with its popup messages kept instead of shown (unless a test wants the real box).
template <class Dlg>
class PopupKeeping : public Dlg {
 public:
  std::vector<Popup> popups;
  bool showBoxes = false;

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override {
    if (message == WM_POPUP_MESSAGE && !showBoxes) {
      popups.push_back({TextAt(wParam), TextAt(lParam)});
      return 0;
    }
    return Dlg::OnMessage(message, wParam, lParam);
  }
};

// The text of the slot of `units` UTF-16 units at `offset`, up to its first terminator.
inline std::u16string SlotText(const std::vector<std::uint8_t>& body, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = platform::ReadU16(body.data() + offset + 2 * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace login_testing
