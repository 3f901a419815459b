/*
 * Tracks which keys and mouse buttons are held and how far the wheel has turned, updated from
 * window messages by Message and polled through the other methods.
 */
#include "libs/2dengine/input_state.h"

#include <algorithm>
#include <utility>

#include "libs/2dengine/engine.h"

namespace vx2d {

void InputState::Message(std::uint32_t message, std::uintptr_t wParam) {
  switch (message) {
    case kWmKeyDown:
    case kWmKeyUp:
      // The mask keeps the index within the 256 virtual keys.
      keys_[wParam & 0xFF] = message == kWmKeyDown;
      break;
    case kMouseLeftDown:
    case kMouseLeftDoubleClick:
    case kMouseLeftUp:
      buttons_[0] = message != kMouseLeftUp;
      break;
    case kMouseRightDown:
    case kMouseRightDoubleClick:
    case kMouseRightUp:
      buttons_[1] = message != kMouseRightUp;
      break;
    case kMouseMiddleDown:
    case kMouseMiddleDoubleClick:
    case kMouseMiddleUp:
      buttons_[2] = message != kMouseMiddleUp;
      break;
    case kMouseWheel: {
      const auto turn = static_cast<std::int64_t>(static_cast<std::intptr_t>(wParam));
      // Summed in 64 bits and clamped, so turns nobody takes cannot overflow.
      wheel_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(wheel_ + turn, -(1 << 30), 1 << 30));
      break;
    }
    case kWmActivate:
      // Releases made while another window is active never arrive here, so without this a key
      // would stay held.
      if (wParam == 0) Clear();
      break;
    default:
      break;
  }
}

bool InputState::KeyDown(std::int32_t virtualKey) const {
  return virtualKey >= 0 && virtualKey < 256 && keys_[static_cast<std::size_t>(virtualKey)];
}

bool InputState::ButtonDown(std::int32_t button) const {
  return button >= 1 && button <= 3 && buttons_[static_cast<std::size_t>(button - 1)];
}

// Reading resets the sum, so each turn is reported to one caller only.
std::int32_t InputState::TakeWheel() {
  return std::exchange(wheel_, 0);
}

void InputState::Clear() {
  keys_ = {};
  buttons_ = {};
  wheel_ = 0;
}

}  // namespace vx2d
