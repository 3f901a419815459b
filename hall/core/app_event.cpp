/*
 * Fills the two kinds of AppEvent from a default record whose fields are zero, so what a kind does
 * not set stays zero.
 */
#include "hall/core/app_event.h"

#include <algorithm>

AppEvent MakeMessageEvent(std::int32_t code, std::int32_t param1, std::int32_t param3, std::int32_t param4,
                          std::string_view text) {
  AppEvent event;
  event.kind = kMessageEvent;
  event.param1 = param1;
  event.param2 = code;
  event.param3 = param3;
  event.param4 = param4;
  const std::size_t length = std::min(text.size(), kAppEventTextSize - 1);
  // copy writes no terminator; the zeroed text supplies it.
  text.copy(event.text, length);
  return event;
}

AppEvent MakePacketEvent(std::int32_t packetHandle) {
  AppEvent event;
  event.kind = kPacketEvent;
  event.param1 = packetHandle;
  return event;
}
