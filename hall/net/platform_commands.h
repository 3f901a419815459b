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

inline constexpr std::size_t kPlayerRecordSize = 271;  // the login result's body
inline constexpr std::size_t kResultCodeOffset = 16;   // in the login result's body
inline constexpr std::size_t kAddressRecordSize = 40;  // one server list record
inline constexpr std::size_t kAddressHostUnits = 18;   // its host slot
inline constexpr std::size_t kKeyTextUnits = 33;       // the identification key text

}  // namespace platform_commands
