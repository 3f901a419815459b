// Command numbers and fixed layouts of the platform's own messages: login, server list, registration,
// identification and keep-alive. The client and the development server both speak them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_commands {

inline constexpr std::int32_t kLoginRequest = 2;
inline constexpr std::int32_t kLoginResult = 3;
inline constexpr std::int32_t kServerList = 4;
inline constexpr std::int32_t kIdentifyRequest = 5;
inline constexpr std::int32_t kIdentification = 6;
inline constexpr std::int32_t kKeepAlive = -2;
inline constexpr std::int32_t kRegisterRequest = 512;
inline constexpr std::int32_t kRegisterResult = 513;

// The layouts below give each field's byte offset in the message body (after the 8-byte header); text slots
// are UTF-16 units, cut to the slot and zero-filled.

inline constexpr std::size_t kPlayerRecordSize = 271;  // the login result's body
inline constexpr std::size_t kResultCodeOffset = 16;   // in the login result's body
inline constexpr std::size_t kAddressRecordSize = 40;  // one server list record
inline constexpr std::size_t kAddressHostUnits = 18;   // its host slot
inline constexpr std::size_t kKeyTextUnits = 33;       // the identification key text

// The login request (client to login server).
namespace login_request {
inline constexpr std::size_t kBodySize = 93;
inline constexpr std::size_t kKind = 0;             // byte
inline constexpr std::size_t kUserName = 1;         // 13 units
inline constexpr std::size_t kPasswordDigest = 27;  // 33 units
}  // namespace login_request

// One record of the server list (login server to client).
namespace address_record {
inline constexpr std::size_t kKind = 0;  // 16 bits
inline constexpr std::size_t kPort = 2;  // 16 bits
inline constexpr std::size_t kHost = 4;  // kAddressHostUnits units
}  // namespace address_record

// The registration request (client to registration server).
namespace register_request {
inline constexpr std::size_t kBodySize = 169;
inline constexpr std::size_t kCityCode = 0;         // 5 units
inline constexpr std::size_t kCountyCode = 10;      // 7 units
inline constexpr std::size_t kUserName = 24;        // 13 units
inline constexpr std::size_t kNickname = 50;        // 13 units
inline constexpr std::size_t kSex = 76;             // byte
inline constexpr std::size_t kPasswordDigest = 77;  // 33 units
inline constexpr std::size_t kRecommender = 143;    // 13 units
}  // namespace register_request

// The identification (client to hall, game or registration server, when asked).
namespace identification {
inline constexpr std::size_t kBodySize = 70;
inline constexpr std::size_t kUserId = 0;   // 32 bits
inline constexpr std::size_t kKeyText = 4;  // kKeyTextUnits units
}  // namespace identification

// The keep-alive (client to hall and game servers).
namespace keep_alive {
inline constexpr std::size_t kBodySize = 4;
inline constexpr std::size_t kUserId = 0;  // 32 bits
}  // namespace keep_alive

}  // namespace platform_commands
