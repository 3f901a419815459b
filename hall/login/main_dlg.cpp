/*
 * Runs the login dialog: it applies the skin, fills in the remembered account, starts the
 * connection to the login server and reacts to the answers. A login goes from OnLogin through
 * SetBusy to StartConnect, whose callback posts WM_LOGIN_CONNECT_RETURNED; WM_LOGIN_DONE later
 * stores the account and ends the message loop. Two fields tie this together: busy_ locks the
 * inputs, and connectAttempt_ names the connect whose return still counts, 0 meaning none. Answers
 * arrive as window messages, so the controls are changed from the dialog's own message handling.
 */
#include "hall/login/main_dlg.h"

#include <string>

#include "hall/controls/window_region.h"
#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/core/text_slot.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/login/msg_box.h"
#include "hall/login/regist_dlg.h"
#include "hall/net/connections.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui/dialog_units.h"

namespace {

// Lengths count char16_t units: a common Chinese character is one, a character outside the basic
// plane two.
constexpr int kAccountUnits = 12;
constexpr int kPasswordUnits = 20;
constexpr int kDigestUnits = 32;
constexpr int kShortestInput = 4;
// Under the skin's key-colour pixels, and everywhere when there is no skin.
constexpr ui::Colour kDialogFace{240, 240, 240};
// Where the advertisement banner goes, in pixels, whatever the skin says.
constexpr ui::Rect kBannerPlace = ui::Rect::FromSize(21, 45, 510, 127);

// The layout in dialog units, converted for the kSongTi9 font. It holds for each control whose
// skin table is missing; a table with a `Rect` replaces the place given here.
ui::DialogTemplate MakeTemplate() {
  const auto at = [](int x, int y, int w, int h) { return DialogUnitRect(x, y, w, h, kSongTi9); };
  using ui::ControlKind;
  return {u"",
          DialogUnitSize(337, 216, kSongTi9),
          {
              {kLoginBanner, ControlKind::WebBanner, u"", at(14, 30, 309, 85), 0},
              {kLoginAccountLabel, ControlKind::PushButton, u"平台帐号", at(60, 130, 40, 12),
               ui::kStyleHidden | ui::kStyleDisabled},
              {kLoginPasswordLabel, ControlKind::PushButton, u"密码", at(60, 148, 40, 12),
               ui::kStyleHidden | ui::kStyleDisabled},
              {kLoginAccountBox, ControlKind::ComboBox, u"", at(104, 130, 110, 12), 0},
              {kLoginPasswordBox, ControlKind::Edit, u"", at(104, 148, 110, 12),
               ui::kStylePassword | ui::kStyleNoClipboard},
              {kLoginAutoLoginBox, ControlKind::CheckBox, u"", at(104, 166, 10, 10), 0},
              {kLoginSavePasswordBox, ControlKind::CheckBox, u"", at(170, 166, 10, 10), 0},
              {kLoginButton, ControlKind::PushButton, u"登录", at(226, 130, 50, 30), ui::kStyleDefault},
              {kLoginRegisterButton, ControlKind::PushButton, u"注册", at(226, 166, 50, 14), 0},
              {kLoginMinimiseButton, ControlKind::PushButton, u"最小化", at(296, 2, 18, 12), 0},
              {kLoginCloseButton, ControlKind::PushButton, u"关闭", at(316, 2, 18, 12), 0},
          }};
}

// The title: `Name` with its first "%s" standing for the version. Nothing else of the setting is read as a
// format: a person's title text is shown as written.
std::u16string TitleFrom(const std::u16string& name, const std::u16string& version) {
  // With the name "Hall %s" and the version "1.2" the title is "Hall 1.2". A second "%s" stays as
  // written, and an empty version just removes the first.
  std::u16string title = name;
  if (const auto at = title.find(u"%s"); at != std::u16string::npos) title.replace(at, 2, version);
  return title;
}

}  // namespace

const ui::DialogTemplate& CMainDlg::Template() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const ui::DialogTemplate layout = MakeTemplate();
  return layout;
}

// The steps depend on each other. The buttons are attached before the skin is applied, because
// LoadButtonSkin places a button only once it has a window. The skin comes before the resize,
// which uses the background's place, and the resize before LoadRememberedAccounts, which takes the
// client size for its buffer and shape.
bool CMainDlg::OnInitDialog() {
  // 1. The skinned buttons, centred, idle.
  close_.SubclassWindow(Control(kLoginCloseButton));
  login_.SubclassWindow(Control(kLoginButton));
  minimise_.SubclassWindow(Control(kLoginMinimiseButton));
  register_.SubclassWindow(Control(kLoginRegisterButton));
  CentreOnWorkArea();
  busy_ = 0;
  GetApp()->loginDialog = handle();
  // 2-3. The skin and the input limits.
  ApplySkin();
  Control(kLoginAccountBox).SetLimit(kAccountUnits);
  Control(kLoginPasswordBox).SetLimit(kPasswordUnits);
  // 4-6. Title, size from the background's place, banner.
  SetTitleFromSettings();
  const ui::Rect place = background_.GetPlace();
  // Right and bottom serve as width and height, which fits a background placed at 0,0: a `Rect` of
  // "0,0,600,400" gives 600 x 400. An empty place leaves the template's size.
  if (place.right > 0 && place.bottom > 0) Resize({place.right, place.bottom});
  // Centred again, because the resize may have changed the size the first centring used.
  CentreOnWorkArea();
  ShowBanner();
  SetDragByBackground(true);
  // 7-8. The options, then the remembered accounts.
  LoadOptions();
  LoadRememberedAccounts();
  return true;
}

// No result is checked: a table that is missing leaves its own control as the template made it,
// and the calls after it still run.
void CMainDlg::ApplySkin() {
  skin_.Load(LoginPackPath(), "Login.luac");
  skin_.LoadImageSkin("LOGIN_MAIN_BG", background_);
  skin_.LoadImageSkin("LOGIN_IMAGE", overlay_);
  skin_.LoadButtonSkin("LOGIN_MIN_BTN", minimise_);
  skin_.LoadButtonSkin("LOGIN_CLOSE_BTN", close_);
  skin_.LoadButtonSkin("LOGIN_LOGIN_BTN", login_);
  skin_.LoadButtonSkin("LOGIN_REISTER_BTN", register_);
  skin_.PlaceWindow("LOGIN_PASSWORD_WND", Control(kLoginPasswordBox));
  skin_.PlaceWindow("LOGIN_USERNAME_WND", Control(kLoginAccountBox));
  skin_.PlaceWindow("LOGIN_SAVEPASSWORD", Control(kLoginSavePasswordBox));
  skin_.PlaceWindow("LOGIN_AUTOLOGIN", Control(kLoginAutoLoginBox));
  for (const int id : {kLoginAutoLoginBox, kLoginSavePasswordBox}) {
    Control(id).SetTextColour(ui::kWhite);
    Control(id).SetTransparent(true);
  }
}

void CMainDlg::SetTitleFromSettings() {
  const std::u16string version = ReadSetting(u"game.ini", u"VERSION", u"version", u"", 256);
  const std::u16string name = ReadSetting(u"local.ini", u"Name", u"Name", u"", 256);
  SetTitle(TitleFrom(name, version));
  GetApp()->appVersion = version;
}

void CMainDlg::ShowBanner() {
  const std::u16string address = ReadSetting(u"local.ini", u"URL", u"Http", u"", 200);
  ui::ControlRef banner = Control(kLoginBanner);
  // Without an address the banner loads nothing but is still moved to its place.
  if (!address.empty()) banner.Navigate(address);
  banner.Move(kBannerPlace);
}

void CMainDlg::LoadRememberedAccounts() {
  if (!accounts_.LoadAccounts(AppFolder() + u"config.db")) return;
  accounts_.LoadServerList(LoginPackPath());
  ui::ControlRef account = Control(kLoginAccountBox);
  const std::u16string last = accounts_.GetUserName();
  accounts_.FillAccountBox(account);
  if (!last.empty()) {
    // Item 0 is a valid match; a negative index means that the last user is not in the list.
    if (const int item = account.FindItemWithPrefix(last); item >= 0) account.SetSelection(item);
  }
  if (accounts_.savePassword != 0) {
    Control(kLoginSavePasswordBox).SetCheck(true);
    Control(kLoginPasswordBox).SetText(accounts_.GetPassword());
  }
  memory_.CreateBuffer(ClientSize().width, ClientSize().height);
  SetShape(SkinRegion(ClientSize(), {&background_, &overlay_}, ui::kMagenta));
  if (accounts_.autoLogin != 0) {
    Control(kLoginAutoLoginBox).SetCheck(true);
    // Posted rather than called, so the login starts from the message loop after OnInitDialog has
    // finished, and takes the same way through OnCommand as a click. The account and password are
    // filled in by then.
    ui::Post(handle(), ui::kWmCommand, ui::MakeCommandParam(kLoginButton, ui::kBnClicked), 0);
  }
}

void CMainDlg::OnCommand(int id, int) {
  switch (id) {
    case kLoginButton:
      OnLogin();
      break;
    case kLoginRegisterButton:
      // This only asks for the connection; the form opens when WM_OPEN_REGISTER arrives.
      login::GetLoginExchange().ConnectRegister();
      break;
    case kLoginMinimiseButton:
      Minimise();
      break;
    case kLoginCloseButton:
      OnCloseCommand();
      break;
    default:
      break;  // 1006 and the rest have no action
  }
}

std::intptr_t CMainDlg::OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case WM_LOGIN_STATE:
      SetBusy(static_cast<int>(wParam), lParam);
      return 0;
    case WM_LOGIN_GET_STATE:
      // wParam is the address of the caller's int, so the message has to be sent, not posted: the
      // int must still exist when it is written. A zero wParam is ignored.
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = busy_;
      return 0;
    case WM_POPUP_MESSAGE:
      ShowPopupMessage(handle(), wParam, lParam);
      return 0;
    case WM_LOGIN_DONE:
      OnLoginDone();
      return 0;
    case WM_LOGIN_CONNECT_RETURNED:
      // The attempt number travels in lParam and the outcome in wParam, the reverse of the
      // parameter order here.
      OnConnectReturned(lParam, wParam != 0);
      return 0;
    case WM_OPEN_REGISTER:
      OnOpenRegister();
      return 0;
    case WM_REGISTER_FILLED:
      OnRegisterFilled();
      return 0;
    default:
      return ui::Dialog::OnMessage(message, wParam, lParam);
  }
}

void CMainDlg::OnPaint(ui::Canvas& canvas) {
  // The buffer is created in LoadRememberedAccounts, once the accounts have loaded; without it the
  // pictures are drawn straight onto the window. In both branches the overlay comes second, so it
  // lies on top of the background.
  if (ui::Surface* buffer = memory_.Buffer()) {
    // The buffer keeps what earlier paints left under the key colour; the window's shape hides it.
    ui::Canvas offscreen(*buffer);
    background_.Draw(offscreen, ui::kMagenta);
    overlay_.Draw(offscreen, ui::kMagenta);
    memory_.CopyTo(canvas);
  } else {
    const ui::Size client = ClientSize();
    canvas.FillRect({0, 0, client.width, client.height}, kDialogFace);
    background_.Draw(canvas, ui::kMagenta);
    overlay_.Draw(canvas, ui::kMagenta);
  }
}

// Covers an object that goes away without OnDestroy. After OnDestroy this does nothing, since
// connectAttempt_ is already 0.
CMainDlg::~CMainDlg() {
  AbandonConnect();
}

void CMainDlg::OnDestroy() {
  AbandonConnect();
  CVXApp& app = *GetApp();
  // Cleared only while it still names this dialog, so the handle of another dialog stored since is
  // kept.
  if (app.loginDialog.load() == handle()) app.loginDialog = ui::kNoWindow;
}

std::u16string CMainDlg::ChosenAccount() const {
  const ui::ControlRef account = Control(kLoginAccountBox);
  const int item = account.Selection();
  // A selected item is returned whole; typed text is cut to 12 units.
  return item >= 0 ? account.ItemText(item) : account.Text().substr(0, kAccountUnits);
}

// Either gives up a pending login or starts a new one: check the input, store the choices, find
// the server, lock the inputs, connect. Each early return leaves busy_ at 0, so the user can try
// again.
void CMainDlg::OnLogin() {
  CVXApp& app = *GetApp();
  if (busy_ == 1) {
    // A Login posted while waiting gives the pending login up; the inputs come back at once, since a
    // connection closed from this side brings no answer that would free them.
    app.loggedIn = 0;
    if (app.loginDialog.load() != ui::kNoWindow) login::GetLoginExchange().CancelLogin();
    // Clears connectAttempt_, so a return already waiting in the message queue no longer matches
    // and is dropped.
    AbandonConnect();
    SetBusy(0, 0);
    return;
  }
  const std::u16string name = Control(kLoginAccountBox).Text().substr(0, kAccountUnits);
  const std::u16string password = Control(kLoginPasswordBox).Text().substr(0, kPasswordUnits);
  // "abc" is refused as too short, "abcd" passes.
  if (name.size() < kShortestInput || name.size() > kAccountUnits || password.size() < kShortestInput ||
      password.size() > kPasswordUnits) {
    PostPopupMessage(handle(), kLoginFailedTitle, kBadNameOrPasswordText);
    return;
  }
  // The server's name is the prefix followed by the index: prefix "abc" and index 2 give "abc2".
  accounts_.SetServer(serverPrefix_ + platform::Utf8ToWide(std::to_string(serverIndex_)), serverIndex_);
  accounts_.SetUserName(ChosenAccount(), 0);
  accounts_.SetPassword(Control(kLoginPasswordBox).Text().substr(0, kDigestUnits));
  accounts_.savePassword = Control(kLoginSavePasswordBox).IsChecked() ? 1 : 0;
  accounts_.autoLogin = Control(kLoginAutoLoginBox).IsChecked() ? 1 : 0;
  // Saved before the connection is tried, so a login that fails later has still stored these
  // choices.
  accounts_.SaveAccounts();
  const std::optional<CVXLoginEvent::Address> address = accounts_.ChosenServerAddress();
  if (!address) return;
  // Busy before the connection is asked for: the exchange's answer, which may come before the connect's
  // return, then always finds the dialog waiting for it.
  SetBusy(1, 0);
  StartConnect(*address);
}

void CMainDlg::StartConnect(const CVXLoginEvent::Address& address) {
  // A new number for each connect tells a late return from the current one. If attempt 5 is given
  // up and 6 started, the return carrying 5 fails the comparison in OnConnectReturned and cannot
  // free the inputs that 6 has locked.
  const int attempt = connectAttempt_ = ++lastAttempt_;
  const ui::Handle dialog = handle();
  // The callback holds copies of the handle and the number, not `this`, so it touches no member
  // and may run after the dialog object is gone.
  login::GetLoginExchange().ConnectLogin(address.host, address.port, [dialog, attempt](bool connected) {
    ui::Post(dialog, WM_LOGIN_CONNECT_RETURNED, connected ? 1 : 0, attempt);
  });
}

void CMainDlg::OnConnectReturned(std::intptr_t attempt, bool connected) {
  if (attempt != connectAttempt_) return;  // a connect given up
  connectAttempt_ = 0;
  if (connected) {
    accounts_.OnLoginServerConnected();
  } else {
    SetBusy(0, 0);  // the failure's message is posted already
  }
}

// Does nothing when no connect is waiting, so the close command, OnDestroy and the destructor can
// all call it in turn and the exchange is cancelled once.
void CMainDlg::AbandonConnect() {
  if (connectAttempt_ == 0) return;
  connectAttempt_ = 0;
  login::GetLoginExchange().CancelLogin();
}

void CMainDlg::SetBusy(int busy, std::intptr_t result) {
  busy_ = busy;
  // Result 4 also removes the account: a selected one from the store and the list, a typed one
  // from the box.
  if (result == 4) {
    ui::ControlRef account = Control(kLoginAccountBox);
    if (const int item = account.Selection(); item >= 0) {
      // The store comes first, because the item's text can no longer be read by this index once
      // the item is deleted.
      accounts_.ForgetAccount(account.ItemText(item));
      account.DeleteItem(item);
    } else {
      account.SetText(u"");
    }
  }
  // Register, minimise and close are not in this list, so the dialog can still be closed while a
  // login is pending.
  for (const int id : {kLoginAccountBox, kLoginPasswordBox, kLoginAutoLoginBox, kLoginSavePasswordBox,
                       kLoginAccountLabel, kLoginButton}) {
    Control(id).Enable(busy_ == 0);
  }
}

// The name goes into the list before RememberAccounts, which is given the box to work from.
// Setting connectAttempt_ to 0 first means that an AbandonConnect during the teardown finds
// nothing to cancel.
void CMainDlg::OnLoginDone() {
  connectAttempt_ = 0;  // made, whether or not its return has arrived yet
  ui::ControlRef account = Control(kLoginAccountBox);
  const std::u16string name = ChosenAccount();
  if (account.FindItemWithPrefix(name) < 0) account.InsertItem(0, name);
  accounts_.RememberAccounts(account);
  accounts_.SaveAccounts();
  GetApp()->loggedIn = 1;
  GetLoginNet().Close();
  Destroy();
  ui::PostQuit(kLoginQuitLoggedIn);
}

void CMainDlg::OnOpenRegister() {
  // A second connection made while the form is open (Register pressed twice) opens no second form.
  if (GetApp()->registerDialog.load() != ui::kNoWindow) return;
  CRegistDlg form;
  // The form is a local object, so it exists just for this modal run. OnRegisterFilled posts its
  // close message to it, which relies on this dialog's messages being handled meanwhile.
  form.DoModal(handle());
}

void CMainDlg::OnRegisterFilled() {
  const CVXApp& app = *GetApp();
  ui::ControlRef account = Control(kLoginAccountBox);
  account.InsertItem(0, SlotText(app.regUserName));
  // Selecting the new item makes ChosenAccount return the registered name at the next login.
  account.SetSelection(0);
  Control(kLoginPasswordBox).SetText(SlotText(app.regPassword));
  // Posted last, after the name and password have been read from the application object.
  ui::Post(app.registerDialog.load(), WM_REGISTER_CLOSE, 0, 0);
}

// The pending connect is given up before the window goes, and the quit code differs from the one
// in OnLoginDone, which lets the code after the message loop tell a closed dialog from a finished
// login.
void CMainDlg::OnCloseCommand() {
  AbandonConnect();
  GetApp()->loggedIn = 0;
  Destroy();
  ui::PostQuit(kLoginQuitClosed);
}
