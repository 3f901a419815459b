// CRegistDlg: the skinned registration form (template 210), run modally by the login dialog once the
// registration connection is up. It checks the form in a fixed order, sends the registration request and
// shows the server's answer; a success hands the new account to the login dialog, which closes the form.
//
//   verification code: none (start, after every result) --get code--> valid --Register, any result--> none
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hall/controls/check_button.h"
#include "hall/controls/skin_button.h"
#include "hall/controls/skin_image.h"
#include "hall/login/login_res.h"
#include "hall/login/region_lists.h"
#include "ui/dialog.h"

// Controls of template 210 (the region lists are in region_lists.h).
inline constexpr int kRegAccountBox = 1042;
inline constexpr int kRegPasswordBox = 1041;
inline constexpr int kRegPasswordAgainBox = 1040;
inline constexpr int kRegNicknameBox = 1039;
inline constexpr int kRegSexList = 1038;
inline constexpr int kRegRecommenderBox = 1037;
inline constexpr int kRegCodeBox = 1036;
inline constexpr int kRegCodeButton = 1034;
inline constexpr int kRegTermsBox = 1035;
inline constexpr int kRegRegisterButton = 1033;
inline constexpr int kRegResetButton = 1032;
inline constexpr int kRegCloseButton = 2;

// The form's results.
inline constexpr int kRegClosedAfterSuccess = 1;
inline constexpr int kRegClosedByUser = 2;

// What the Register command reads from the form, each text already cut to what the form reads of it.
struct RegistrationForm {
  std::u16string name;
  std::u16string nickname;
  std::u16string password;
  std::u16string passwordAgain;
  std::u16string recommender;  // reg.ini's ID when set, else the recommender box
  std::u16string code;
};

// The message of the first fault of the form, in the order the form is checked, or null when the form may be
// sent. `issuedCode` is the verification code last made (empty: none); `hasSensitiveWord` answers for the
// nickname.
const char16_t* FirstRegistrationFault(const RegistrationForm& form, const std::string& issuedCode,
                                       const std::function<bool(std::u16string_view)>& hasSensitiveWord);

// The message of a registration result code, or null for a code without one.
const char16_t* RegistrationResultText(std::int32_t code);

class CRegistDlg : public ui::Dialog {
 public:
  static const ui::DialogTemplate& Template();
  // Runs the form over `owner`: kRegClosedAfterSuccess or kRegClosedByUser.
  int DoModal(ui::Handle owner) { return RunModal(Template(), owner); }

  const std::string& VerificationCode() const { return code_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
  void OnPaint(ui::Canvas& canvas) override;
  bool OnKeyDown(int virtualKey, int controlId) override;
  void OnDestroy() override;

 private:
  void ApplySkin();
  void GenerateCode();
  void ClearCode();
  void Reset();
  void OnRegister();
  void OnResult(std::int32_t code);

  controls::SkinButton register_;
  controls::SkinButton close_;
  controls::SkinButton reset_;
  controls::SkinButton getCode_;
  CVXCheckButton terms_;
  CVXImage background_;
  CVXLoginRes skin_;
  login::RegionLists regions_{LoginPackPath()};
  std::string code_;  // the last verification code made; empty when none is valid
};
