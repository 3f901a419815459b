// The fixed record through which every thread talks to the UI thread's main loop.
#pragma once

#include <cstdint>
#include <string_view>

enum AppEventKind : std::int32_t {
  kMessageEvent = 1,
  kPacketEvent = 2,
};

// Message codes carried in param2 of a message event; any other code is shown to the scripts as it is.
enum AppMessageCode : std::int32_t {
  MSG_QUIT = 1,
  MSG_LOGIN_CONNECTED = 2,
  MSG_RETURN_TO_LOGIN = 3,
  MSG_CONNECTION_STATE = 4,
};

inline constexpr std::size_t kAppEventTextSize = 1024;

// Copied by value into and out of the queue. A packet event's param1 is the handle of the received packet
// (from the packet registry), owned by the record until the consumer deletes it after dispatch.
struct AppEvent {
  std::int32_t kind = 0;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::int32_t param4 = 0;
  char text[kAppEventTextSize] = {};
};

// A zero-filled message event; the text is cut to 1023 bytes so it always ends in a zero byte.
AppEvent MakeMessageEvent(std::int32_t code, std::int32_t param1 = 0, std::int32_t param3 = 0,
                          std::int32_t param4 = 0, std::string_view text = {});

// A zero-filled packet event owning the packet with this handle.
AppEvent MakePacketEvent(std::int32_t packetHandle);
