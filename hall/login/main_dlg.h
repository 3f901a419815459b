// CMainDlg: the skinned login dialog (template 129), run modeless by the login phase. It checks the input,
// keeps the remembered accounts in config.db, connects the login connection and waits for the exchange's
// posted messages; a successful login ends it with GetApp()->loggedIn set and a quit posted.
//
//   idle (inputs enabled) --Login--> busy (account, password, both boxes, Login disabled), connecting in the
//   background: the dialog paints, moves and closes meanwhile --connect failed--> idle, "登录连接失败！"
//   busy --WM_LOGIN_STATE(0, code)--> idle        busy --Login posted (cancel)--> idle, connection closed or
//   the connect given up       busy --WM_LOGIN_DONE--> window destroyed, quit 0
//   any --Close, Esc, window manager--> quit 2 (a connect under way given up)
#pragma once

#include <cstdint>
#include <string>

#include "hall/controls/mem_dc.h"
#include "hall/controls/skin_button.h"
#include "hall/controls/skin_image.h"
#include "hall/login/account_model.h"
#include "hall/login/login_res.h"
#include "ui/dialog.h"

// Controls of template 129.
inline constexpr int kLoginAccountBox = 1001;
inline constexpr int kLoginPasswordBox = 1002;
inline constexpr int kLoginAutoLoginBox = 1003;
inline constexpr int kLoginSavePasswordBox = 1004;
inline constexpr int kLoginAccountLabel = 1006;
inline constexpr int kLoginPasswordLabel = 1009;
inline constexpr int kLoginButton = 1;
inline constexpr int kLoginRegisterButton = 1008;
inline constexpr int kLoginMinimiseButton = 1016;
inline constexpr int kLoginCloseButton = 2;
inline constexpr int kLoginBanner = 1020;

// Posted by the login connection's thread when the connect of a Login has returned: wParam 1 when it was
// made, 0 when not; lParam the attempt.
inline constexpr std::uint32_t WM_LOGIN_CONNECT_RETURNED = 1140;

// The quit codes the dialog posts as it ends.
inline constexpr int kLoginQuitLoggedIn = 0;
inline constexpr int kLoginQuitClosed = 2;

class CMainDlg : public ui::Dialog {
 public:
  ~CMainDlg() override;
  static const ui::DialogTemplate& Template();
  // Creates the dialog modeless and runs its start-up; false when no window can be made.
  bool Create() { return ui::Dialog::Create(Template()); }

  bool IsBusy() const { return busy_ != 0; }
  // While the connect of a Login has not returned.
  bool IsConnecting() const { return connectAttempt_ != 0; }
  CVXLoginEvent& Accounts() { return accounts_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
  void OnPaint(ui::Canvas& canvas) override;
  void OnDestroy() override;

 private:
  void ApplySkin();
  void SetTitleFromSettings();
  void ShowBanner();
  void LoadRememberedAccounts();
  void OnLogin();
  void SetBusy(int busy, std::intptr_t result);
  // The login connection connects in the background, so that a server that does not answer leaves the
  // dialog painting and answering; its return arrives as WM_LOGIN_CONNECT_RETURNED.
  void StartConnect(const CVXLoginEvent::Address& address);
  void OnConnectReturned(std::intptr_t attempt, bool connected);
  // Gives up the connect under way, if any: it fails without a message.
  void AbandonConnect();
  void OnLoginDone();
  void OnOpenRegister();
  void OnRegisterFilled();
  void OnCloseCommand();
  // The account box's selected item, or its edit text, cut to 12 characters.
  std::u16string ChosenAccount() const;

  CVXLoginRes skin_;
  CVXImage background_;
  CVXImage overlay_;
  controls::SkinButton close_;
  controls::SkinButton login_;
  controls::SkinButton minimise_;
  controls::SkinButton register_;
  CMemDC memory_;
  CVXLoginEvent accounts_;
  int busy_ = 0;
  int connectAttempt_ = 0;  // the attempt whose return the dialog waits for; 0 when none
  int lastAttempt_ = 0;
  std::u16string serverPrefix_ = u"DX";
  int serverIndex_ = 1;
};
