/*
 * Runs the account registration form, checks what was entered and turns it into a request to the
 * server. OnInitDialog takes over the buttons, applies the skin, fills the lists and then
 * publishes the window handle in the app object, from which OnDestroy withdraws it. OnRegister
 * reads the boxes, lets FirstRegistrationFault judge them and sends only a form without a fault.
 * The answer comes back as a window message to OnResult, which reports it, passes a new account on
 * through the app's slots and drops the verification code, so GenerateCode must run again before
 * the next request.
 */
#include "hall/login/regist_dlg.h"

#include <algorithm>

#include "hall/controls/window_region.h"
#include "hall/core/app.h"
#include "hall/core/text_slot.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/login/msg_box.h"
#include "hall/login/word_list.h"
#include "hall/net/connections.h"
#include "libs/2dengine/random.h"
#include "platform/md5.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui/dialog_units.h"

namespace {

// The unit limits count UTF-16 units and cut what is typed or read, while the byte limits below
// measure the narrow form of the text. Six Chinese characters are 6 units but 12 bytes, so they
// just fit, and seven do not although the box accepts them.
constexpr int kNameUnits = 12;
constexpr int kPasswordUnits = 20;
constexpr int kCodeDigits = 4;
constexpr std::size_t kShortestBytes = 4;
constexpr std::size_t kLongestBytes = 12;
constexpr std::size_t kShortestPassword = 4;
constexpr std::size_t kLongestPassword = 20;
constexpr ui::Colour kFormFace{240, 240, 240};

constexpr char16_t kFaultTitle[] = u"提示！";
constexpr char16_t kBusyText[] = u"系统繁忙,请稍后注册!";

ui::DialogTemplate MakeTemplate() {
  // The layout is written in dialog units and converted with the font's measures, so size and
  // places must use the same font to stay in proportion.
  const auto at = [](int x, int y, int w, int h) { return DialogUnitRect(x, y, w, h, kSongTi9); };
  using ui::ControlKind;
  return {
      u"注册",
      DialogUnitSize(333, 238, kSongTi9),
      {
          {kProvinceCombo, ControlKind::DropDownList, u"", at(70, 30, 70, 12), 0},
          {kCityCombo, ControlKind::DropDownList, u"", at(150, 30, 70, 12), 0},
          {kCountyCombo, ControlKind::DropDownList, u"", at(230, 30, 70, 12), 0},
          {kRegAccountBox, ControlKind::Edit, u"", at(70, 50, 110, 12), 0},
          {kRegPasswordBox, ControlKind::Edit, u"", at(70, 68, 110, 12), ui::kStylePassword},
          {kRegPasswordAgainBox, ControlKind::Edit, u"", at(70, 86, 110, 12), ui::kStylePassword},
          {kRegNicknameBox, ControlKind::Edit, u"", at(70, 104, 110, 12), 0},
          {kRegSexList, ControlKind::DropDownList, u"", at(70, 122, 50, 12), 0},
          {kRegRecommenderBox, ControlKind::Edit, u"", at(70, 140, 110, 12), 0},
          {kRegCodeBox, ControlKind::Edit, u"", at(70, 158, 50, 12), ui::kStyleDigitsOnly},
          {kRegCodeButton, ControlKind::PushButton, u"获得验证码", at(130, 158, 60, 12), 0},
          {kRegTermsBox, ControlKind::CheckBox, u"确认条款", at(70, 176, 80, 10), 0},
          {kRegRegisterButton, ControlKind::PushButton, u"确定注册", at(70, 200, 60, 16), ui::kStyleDefault},
          {kRegResetButton, ControlKind::PushButton, u"重置信息", at(150, 200, 60, 16), 0},
          {kRegCloseButton, ControlKind::PushButton, u"关闭", at(310, 4, 18, 12), 0},
      }};
}

// The ranges are spelled out so that only ASCII passes: a full-width ｎ, an underscore and a space
// all fail.
bool IsAsciiLetterOrDigit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// True for empty text. An empty name is therefore caught by the length check, and an empty
// recommender passes.
bool AllAsciiLettersOrDigits(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), IsAsciiLetterOrDigit);
}

bool AnsiLengthFits(std::u16string_view text) {
  const std::size_t bytes = ToNarrow(text).size();
  return bytes >= kShortestBytes && bytes <= kLongestBytes;
}

}  // namespace

// The first failing check decides the message, so the order of the lines is visible to the user.
// The word check runs only once the nickname's length has passed.
const char16_t* FirstRegistrationFault(const RegistrationForm& form, const std::string& issuedCode,
                                       const std::function<bool(std::u16string_view)>& hasSensitiveWord) {
  if (!AllAsciiLettersOrDigits(form.name)) return u"用户名不能有中文字符！";
  if (!AnsiLengthFits(form.name)) return u"输入的用户名长度不合适！";
  if (!AnsiLengthFits(form.nickname)) return u"输入的昵称长度不合适！";
  if (hasSensitiveWord(form.nickname)) return u"昵称中含有敏感字符！";
  if (!AllAsciiLettersOrDigits(form.recommender)) return u"推荐人不能有中文字符！";
  const auto passwordFits = [](const std::u16string& password) {
    return password.size() >= kShortestPassword && password.size() <= kLongestPassword;
  };
  // Passwords are measured in UTF-16 units, not bytes, and both are measured before they are
  // compared: "secret1" with "abc" is a length fault, not a mismatch.
  if (!passwordFits(form.password) || !passwordFits(form.passwordAgain)) return u"输入的密码长度不合适！";
  if (form.password != form.passwordAgain) return u"两次输入的密码不一致！";
  // The test for an empty issued code is needed because an empty box would otherwise equal it and
  // pass.
  if (issuedCode.empty() || ToNarrow(form.code) != issuedCode) return u"请重新获得验证码！";
  return nullptr;
}

// Codes 0 and 6 share one text. A null result tells OnResult to show nothing.
const char16_t* RegistrationResultText(std::int32_t code) {
  switch (code) {
    case 0:
    case 6:
      return u"注册失败！";
    case 1:
      return u"恭喜您，注册成功！";
    case 2:
      return u"请选择正确的城市！";
    case 3:
      return u"此帐户已存在！";
    case 4:
      return u"此昵称已存在！";
    case 5:
      return u"您填写的推荐人不存在！";
    case 7:
      return kBusyText;
    default:
      return nullptr;
  }
}

const ui::DialogTemplate& CRegistDlg::Template() {
  // Built on the first call and kept, so the reference handed out stays valid for later calls.
  static const ui::DialogTemplate layout = MakeTemplate();
  return layout;
}

bool CRegistDlg::OnInitDialog() {
  register_.SubclassWindow(Control(kRegRegisterButton));
  close_.SubclassWindow(Control(kRegCloseButton));
  reset_.SubclassWindow(Control(kRegResetButton));
  getCode_.SubclassWindow(Control(kRegCodeButton));
  CentreOverOwner();
  ApplySkin();
  // The first element must name std::pair, since the list's type is deduced from it and the bare
  // braces after it are converted.
  for (const auto& [id, limit] : {std::pair{kRegAccountBox, kNameUnits},
                                  {kRegPasswordBox, kPasswordUnits},
                                  {kRegPasswordAgainBox, kPasswordUnits},
                                  {kRegNicknameBox, kNameUnits},
                                  {kRegRecommenderBox, kNameUnits},
                                  {kRegCodeBox, kCodeDigits}}) {
    Control(id).SetLimit(limit);
  }
  // ApplySkin has attached terms_ by now. The control and its skinned wrapper are both set, so
  // that they start out agreeing.
  Control(kRegTermsBox).SetCheck(true);
  terms_.SetChecked(true);
  regions_.FillProvinces(handle());
  ui::ControlRef sex = Control(kRegSexList);
  sex.AddItem(u"男");
  sex.AddItem(u"女");
  sex.SetSelection(0);
  // The right and bottom edges serve as width and height: a place ending at 500, 350 resizes the
  // form to 500 by 350. Without a usable background both tests fail and the template's size stays.
  const ui::Rect place = background_.GetPlace();
  if (place.right > 0 && place.bottom > 0) Resize({place.right, place.bottom});
  // The resize may have changed the size, so the form is centred again, and the shape below is
  // made from the final client size.
  CentreOverOwner();
  SetShape(SkinRegion(ClientSize(), {&background_}, ui::kMagenta));
  SetDragByBackground(true);
  GetApp()->registerDialog = handle();
  return true;
}

// Runs after the buttons are subclassed and before the form takes the background's size. The table
// names tie entries of the skin script to controls, so a changed name here must match the script.
void CRegistDlg::ApplySkin() {
  skin_.Load(LoginPackPath(), "reg.luac");
  terms_.Attach(Control(kRegTermsBox));
  skin_.LoadImageSkin("REG_IMG_BK", background_);
  skin_.LoadButtonSkin("REG_OK_BTN", register_);
  skin_.LoadButtonSkin("REG_CLOSE_BTN", close_);
  skin_.LoadButtonSkin("REG_CLEAR_BTN", reset_);
  skin_.LoadButtonSkin("REG_CHECK_BTN", getCode_);
  for (const auto& [table, id] : {std::pair{"REG_SUREINFO_CHECK", kRegTermsBox},
                                  {"REG_CHECK_WND", kRegCodeBox},
                                  {"REG_REC_WND", kRegRecommenderBox},
                                  {"REG_SEX", kRegSexList},
                                  {"REG_NICKNAME_WND", kRegNicknameBox},
                                  {"REG_PASSWD2_WND", kRegPasswordAgainBox},
                                  {"REG_PASSWD1_WND", kRegPasswordBox},
                                  {"REG_USERNAME_WND", kRegAccountBox},
                                  {"REG_COUN_WND", kCountyCombo},
                                  {"REG_CITY_WND", kCityCombo},
                                  {"REG_PRO_WND", kProvinceCombo}}) {
    skin_.PlaceWindow(table, Control(id));
  }
  Control(kRegTermsBox).SetTextColour(ui::kBlack);
  Control(kRegTermsBox).SetTransparent(true);
}

void CRegistDlg::OnCommand(int id, int) {
  switch (id) {
    case kRegRegisterButton:
      OnRegister();
      break;
    case kRegCodeButton:
      GenerateCode();
      break;
    case kRegResetButton:
      Reset();
      break;
    case kRegCloseButton:
      EndDialog(kRegClosedByUser);
      break;
    case kProvinceCombo:
      // This refills the counties too, so they never belong to a city of the former province.
      regions_.FillCities(handle());
      break;
    case kCityCombo:
      regions_.FillCounties(handle());
      break;
    default:
      break;
  }
}

// The registration messages are handled here and answered with 0, and the rest go to the base
// class. WM_REGISTER_RESULT carries the server's code in wParam.
std::intptr_t CRegistDlg::OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case WM_POPUP_MESSAGE:
      ShowPopupMessage(handle(), wParam, lParam);
      return 0;
    case WM_REGISTER_RESULT:
      OnResult(static_cast<std::int32_t>(wParam));
      return 0;
    case WM_REGISTER_CLOSE:
      EndDialog(kRegClosedAfterSuccess);
      return 0;
    default:
      return ui::Dialog::OnMessage(message, wParam, lParam);
  }
}

void CRegistDlg::OnPaint(ui::Canvas& canvas) {
  const ui::Size client = ClientSize();
  // The plain face goes down first, so it shows wherever the background is missing or has the
  // magenta key colour.
  canvas.FillRect({0, 0, client.width, client.height}, kFormFace);
  background_.Draw(canvas, ui::kMagenta);
}

bool CRegistDlg::OnKeyDown(int virtualKey, int controlId) {
  // A key that reaches the form itself, not one of its boxes; Enter and Esc keep their dialog meaning.
  if (controlId != 0 || virtualKey == ui::kVkReturn || virtualKey == ui::kVkEscape) return false;
  ui::MessageBox(handle(), u"提示", u"错误", ui::kMbOk);
  return true;
}

void CRegistDlg::OnDestroy() {
  // However the form ends, its connection goes with it.
  GetRegNet().Close();
  CVXApp& app = *GetApp();
  // The handle is withdrawn only if it is still this form's, so another form that has published
  // its own is left alone.
  if (app.registerDialog.load() == handle()) app.registerDialog = ui::kNoWindow;
}

// Four digits are drawn one by one and kept as text, so leading zeros survive: 0, 0, 7, 3 gives
// "0073", which FirstRegistrationFault compares as a string.
void CRegistDlg::GenerateCode() {
  std::string digits;
  for (int i = 0; i < kCodeDigits; ++i)
    digits.push_back(static_cast<char>('0' + CVXRandom::Random_Int(0, 9)));
  ui::ControlRef box = Control(kRegCodeBox);
  box.ClearTextSelection();
  box.SetText(std::u16string(digits.begin(), digits.end()));
  code_ = digits;
}

// An empty code_ is what makes the next Register fail, whatever the box still holds.
void CRegistDlg::ClearCode() {
  Control(kRegCodeBox).ClearTextSelection();
  code_.clear();
}

// The region lists, the sex and the terms box keep their state.
void CRegistDlg::Reset() {
  for (const int id : {kRegAccountBox, kRegNicknameBox, kRegPasswordBox, kRegPasswordAgainBox,
                       kRegRecommenderBox, kRegCodeBox}) {
    Control(id).SetText(u"");
  }
}

void CRegistDlg::OnRegister() {
  // With the flag at 1 the form answers busy before reading a single box, so no fault is reported
  // either.
  if (GetApp()->regPageOpened.load() == 1) {
    PostPopupMessage(handle(), kPromptTitle, kBusyText);
    return;
  }
  const auto read = [this](int id, std::size_t units) { return Control(id).Text().substr(0, units); };
  RegistrationForm form;
  form.name = read(kRegAccountBox, kNameUnits);
  form.nickname = read(kRegNicknameBox, kNameUnits);
  form.password = read(kRegPasswordBox, kPasswordUnits);
  form.passwordAgain = read(kRegPasswordAgainBox, kPasswordUnits);
  // An ID in reg.ini replaces the recommender box altogether, and it then goes through the same
  // character check as typed text.
  const std::u16string settingId = ReadSetting(u"reg.ini", u"reg", u"ID", u"", 257);
  form.recommender = settingId.empty() ? read(kRegRecommenderBox, kPasswordUnits) : settingId;
  form.code = read(kRegCodeBox, kCodeDigits);
  const std::u16string packPath = LoginPackPath();
  const char16_t* fault = FirstRegistrationFault(
      form, code_, [&](std::u16string_view nickname) { return HasSensitiveWord(packPath, nickname); });
  if (fault != nullptr) {
    PostPopupMessage(handle(), kFaultTitle, fault);
    return;
  }
  // Anything but 男 is sent as 0.
  const std::uint8_t sex = Control(kRegSexList).Text() == u"男" ? 1 : 0;
  // The lists show names but the request needs codes. With no region list the lookup gives an
  // empty code, and the request is still sent.
  const std::u16string city = login::RegionLists::CodeOf(regions_.Cities(), read(kCityCombo, kNameUnits));
  const std::u16string county =
      login::RegionLists::CodeOf(regions_.Counties(), read(kCountyCombo, kNameUnits));
  const std::u16string digest = CVXMD5(ToNarrow(form.password).c_str()).HexDigest();
  // City comes first and county last. Most arguments are strings, so a swapped pair could still
  // compile.
  login::GetLoginExchange().SendRegisterRequest(city, form.name, form.nickname, sex, digest, form.recommender,
                                                county);
}

void CRegistDlg::OnResult(std::int32_t code) {
  if (const char16_t* text = RegistrationResultText(code)) PostPopupMessage(handle(), kPromptTitle, text);
  if (code == 1) {
    CVXApp& app = *GetApp();
    // Both slots are filled before the notice is posted, so the login dialog finds the account
    // when it handles the message. The form itself stays open until WM_REGISTER_CLOSE arrives.
    SetSlotText(app.regUserName, Control(kRegAccountBox).Text().substr(0, kNameUnits));
    SetSlotText(app.regPassword, Control(kRegPasswordBox).Text().substr(0, kPasswordUnits));
    ui::Post(app.loginDialog.load(), WM_REGISTER_FILLED, 0, 0);
  }
  // Runs for every code, even one without a text, so each attempt needs a fresh verification code.
  ClearCode();
}
