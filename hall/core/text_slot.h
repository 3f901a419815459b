// The fixed UTF-16 text slots of the application object and the stores: a text, then zero units.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

// The units before the terminator; never the slot's last unit, which is kept for the terminator.
inline std::u16string SlotText(std::span<const char16_t> slot) {
  if (slot.empty()) return {};
  return std::u16string(slot.begin(), std::find(slot.begin(), slot.end() - 1, u'\0'));
}

// Zero-fills the slot and copies the text into it, cut so that the terminator stays.
inline void SetSlotText(std::span<char16_t> slot, std::u16string_view text) {
  if (slot.empty()) return;
  std::fill(slot.begin(), slot.end(), u'\0');
  std::copy_n(text.begin(), std::min(text.size(), slot.size() - 1), slot.begin());
}
