// What the keyboard and the mouse buttons hold down now, and the wheel turned since it was last read, kept
// from the window messages the engine handles. Everything is let go when the window loses the focus, since
// releases made elsewhere never arrive.
#pragma once

#include <array>
#include <cstdint>

namespace vx2d {

class InputState {
 public:
  void Message(std::uint32_t message, std::uintptr_t wParam);
  // Virtual keys 0..255.
  bool KeyDown(std::int32_t virtualKey) const;
  // 1 left, 2 right, 3 middle.
  bool ButtonDown(std::int32_t button) const;
  // The wheel's turn since the last call, 120 a notch, positive away from the user.
  std::int32_t TakeWheel();
  void Clear();

 private:
  std::array<bool, 256> keys_{};
  std::array<bool, 3> buttons_{};
  std::int32_t wheel_ = 0;
};

}  // namespace vx2d
