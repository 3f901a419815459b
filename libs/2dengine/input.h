// Turns SDL events into the hall's window messages, and window messages into EngineEvents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/2dengine/engine.h"

union SDL_Event;

namespace vx2d {

// The Windows virtual-key number of an SDL scancode (keys by position, as virtual keys are on a US layout);
// 0 for keys without one.
std::uint16_t VirtualKeyOf(int scancode);

// lParam of key messages: the EngineEvent::Key bytes, A in bits 0-15, B 16-23, C 24-31, D 32-39, E 40-47.
std::intptr_t PackKey(const EngineEvent::Key& key);
EngineEvent::Key UnpackKey(std::uint16_t virtualKey, std::intptr_t lParam);

// lParam of pointer messages: x | y << 16, each a signed 16-bit value.
std::intptr_t PackPoint(int x, int y);
int PointX(std::intptr_t lParam);
int PointY(std::intptr_t lParam);

struct TranslatedInput {
  std::vector<WindowMessage> messages;
  bool compositionChanged = false;
  std::u16string composition;  // valid when compositionChanged
};

// The messages one SDL event makes for the window `windowId`; events of other windows make none.
void TranslateEvent(const SDL_Event& event, std::uint32_t windowId, TranslatedInput& out);

}  // namespace vx2d
