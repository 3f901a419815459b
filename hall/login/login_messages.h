// Window messages between the network side and the login and registration dialogs, and the static texts the
// network side posts with WM_POPUP_MESSAGE (wParam: title, lParam: text, both const char16_t*).
#pragma once

#include <cstdint>

inline constexpr std::uint32_t WM_LOGIN_STATE = 1125;      // wParam: busy (1 or 0); lParam: login result code
inline constexpr std::uint32_t WM_LOGIN_GET_STATE = 1126;  // wParam: int* that receives the busy state
inline constexpr std::uint32_t WM_POPUP_MESSAGE = 1127;
inline constexpr std::uint32_t WM_LOGIN_DONE = 1130;
inline constexpr std::uint32_t WM_OPEN_REGISTER = 1132;
inline constexpr std::uint32_t WM_REGISTER_RESULT = 1133;  // wParam: registration result code
inline constexpr std::uint32_t WM_REGISTER_FILLED = 1134;  // the new account is in the application object
inline constexpr std::uint32_t WM_REGISTER_CLOSE = 1135;   // the registration form closes with result 1

inline constexpr char16_t kPromptTitle[] = u"提示";
inline constexpr char16_t kWrongPasswordText[] = u"用户密码错误！";
inline constexpr char16_t kBannedAccountText[] = u"此账号已被封！";
inline constexpr char16_t kUnknownAccountText[] = u"此账号不存在！";
inline constexpr char16_t kLoginConnectFailedText[] = u"登录连接失败！";
inline constexpr char16_t kRegisterConnectFailedText[] = u"注册连接失败！";

// The login dialog's own check of its input.
inline constexpr char16_t kLoginFailedTitle[] = u"登陆失败！";
inline constexpr char16_t kBadNameOrPasswordText[] = u"用户名或密码错误！";
