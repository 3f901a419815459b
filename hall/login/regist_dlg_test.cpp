// The registration form: its checks in order, and the form on the headless window kit against a
// registration server played by the test over loopback.
#include "hall/login/regist_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hall/core/app.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/login/testing/dialog_probe.h"
#include "hall/login/testing/login_pack.h"
#include "hall/net/connections.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "platform/little_endian.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "ui/test_driver.h"

namespace {

using commlib::testing::LoopbackPeer;
using commlib::testing::PeerConnection;
using commlib::testing::WirePacket;

constexpr char16_t kNameFault[] = u"用户名不能有中文字符！";
constexpr char16_t kNameLength[] = u"输入的用户名长度不合适！";
constexpr char16_t kNicknameLength[] = u"输入的昵称长度不合适！";
constexpr char16_t kSensitive[] = u"昵称中含有敏感字符！";
constexpr char16_t kRecommenderFault[] = u"推荐人不能有中文字符！";
constexpr char16_t kPasswordLength[] = u"输入的密码长度不合适！";
constexpr char16_t kPasswordsDiffer[] = u"两次输入的密码不一致！";
constexpr char16_t kCodeFault[] = u"请重新获得验证码！";
constexpr char16_t kFaultTitle[] = u"提示！";

// Plays the word list for the checks. A word counts wherever it stands in the nickname, as the
// cases with it at the start, inside and at the end need.
bool ForbiddenWord(std::u16string_view nickname) {
  for (const std::u16string_view word : {u"坏蛋", u"admin"}) {
    if (nickname.find(word) != std::u16string_view::npos) return true;
  }
  return false;
}

// The values follow the field order of RegistrationForm: name, nickname, both passwords,
// recommender, code. The code equals the "1234" that the test passes as the issued one, so an
// unchanged form has no fault.
RegistrationForm ValidForm() {
  return {u"newbie01", u"新人类", u"secret1", u"secret1", u"", u"1234"};
}

// Each case starts from a fresh valid form and changes only what it names, so the message found
// belongs to that change. Cases with two faults pin down the order of the checks.
TEST(RegistrationChecks, EachFaultIsFoundInItsTurn) {
  struct Case {
    const char* name;
    std::function<void(RegistrationForm&)> change;
    const char16_t* fault;
  };
  const Case cases[] = {
      {"a valid form", [](RegistrationForm&) {}, nullptr},
      {"a space in the name", [](RegistrationForm& f) { f.name = u"new bie"; }, kNameFault},
      {"an underscore in the name", [](RegistrationForm& f) { f.name = u"new_bie"; }, kNameFault},
      {"Chinese in a long name, before its length", [](RegistrationForm& f) { f.name = u"张三abcdefghijk"; },
       kNameFault},
      {"a full-width letter", [](RegistrationForm& f) { f.name = u"ｎｅｗbie"; }, kNameFault},
      {"a name of 3", [](RegistrationForm& f) { f.name = u"abc"; }, kNameLength},
      {"a name of 13", [](RegistrationForm& f) { f.name = u"abcdefghijklm"; }, kNameLength},
      {"names of 4 and 12 pass, a nickname of one Chinese character does not",
       [](RegistrationForm& f) {
         // Four letters are 4 bytes and pass at the lower limit, so the check reaches the
         // nickname, where one Chinese character is only 2 bytes.
         f.name = u"abcd";
         f.nickname = u"新";
       },
       kNicknameLength},
      {"a nickname of 7 Chinese characters", [](RegistrationForm& f) { f.nickname = u"一二三四五六七"; },
       kNicknameLength},
      {"a nickname of 6 Chinese characters passes the length",
       [](RegistrationForm& f) {
         // Twelve letters and six Chinese characters both come to 12 bytes, the upper limit, and
         // both must pass.
         f.name = u"abcdefghijkl";
         f.nickname = u"一二三四五六";
       },
       nullptr},
      {"a forbidden word inside", [](RegistrationForm& f) { f.nickname = u"我是坏蛋啊"; }, kSensitive},
      {"a forbidden word at the start", [](RegistrationForm& f) { f.nickname = u"admin12"; }, kSensitive},
      {"a forbidden word at the end", [](RegistrationForm& f) { f.nickname = u"大坏蛋"; }, kSensitive},
      {"Chinese in the recommender", [](RegistrationForm& f) { f.recommender = u"推荐人"; },
       kRecommenderFault},
      {"passwords of 3, equal", [](RegistrationForm& f) { f.password = f.passwordAgain = u"abc"; },
       kPasswordLength},
      {"a password of 21",
       [](RegistrationForm& f) { f.password = f.passwordAgain = std::u16string(21, u'x'); }, kPasswordLength},
      {"the second password too short", [](RegistrationForm& f) { f.passwordAgain = u"abc"; },
       kPasswordLength},
      {"two valid passwords that differ", [](RegistrationForm& f) { f.passwordAgain = u"secret2"; },
       kPasswordsDiffer},
      {"a code other than the one made", [](RegistrationForm& f) { f.code = u"4321"; }, kCodeFault},
      {"a name and a password fault: the name's comes first",
       [](RegistrationForm& f) {
         // The password of one unit is a fault as well, but the name is judged earlier and its
         // message wins.
         f.name = u"张三";
         f.password = u"1";
       },
       kNameFault},
  };
  for (const Case& c : cases) {
    RegistrationForm form = ValidForm();
    c.change(form);
    const char16_t* fault = FirstRegistrationFault(form, "1234", ForbiddenWord);
    // Both sides become strings so that the texts are compared, not the addresses of two literals.
    // Null turns into "(none)", which also keeps a failure readable.
    EXPECT_EQ(fault == nullptr ? std::u16string(u"(none)") : std::u16string(fault),
              c.fault == nullptr ? std::u16string(u"(none)") : std::u16string(c.fault))
        << c.name;
  }
  // The form still holds "1234" here, so it is the empty issued code alone that causes the
  // refusal.
  EXPECT_EQ(std::u16string(FirstRegistrationFault(ValidForm(), "", ForbiddenWord)), kCodeFault)
      << "no code made yet";
}

using login_testing::Popup;
using login_testing::SlotText;
// The form with its popup messages kept instead of shown.
using TestedRegistDlg = login_testing::PopupKeeping<CRegistDlg>;

// Stands in for the login dialog: counts the filled notices.
class LoginStandIn : public ui::Dialog {
 public:
  int filled = 0;

 protected:
  // Every message is answered with 0 and none reaches the base class. In particular, nothing here
  // asks the form to close after a success, so a test has to post that itself.
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override {
    if (message == WM_REGISTER_FILLED) ++filled;
    return 0;
  }
};

class RegistDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login::GetLoginExchange();
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ui::test::ForgetQuit();
    ASSERT_TRUE(login_testing::WriteInstallation(folder_.path(), 1));
    ASSERT_TRUE(login_.Create({u"login", {600, 400}, {}}));
    // The app object is shared by all the tests in the process, so the login handle and the page
    // flag are set anew each time. One test sets the flag to 1 and relies on this reset for those
    // after it.
    GetApp()->loginDialog = login_.handle();
    GetApp()->regPageOpened = 0;
    // Connect gives 0 on failure. The form does not open the connection itself, so it must be up
    // before a test runs the form.
    ASSERT_NE(GetRegNet().Connect("127.0.0.1", peer_.Port()), 0);
    connection_ = peer_.Accept();
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    GetRegNet().Close();
    // Messages still queued after the close are handled while the dialogs exist, before the
    // handles are withdrawn.
    ui::test::PumpUntilIdle();
    GetApp()->loginDialog = ui::kNoWindow;
    GetApp()->registerDialog = ui::kNoWindow;
  }

  // Runs the form; `inside` acts on it while it is open. The form's result.
  int RunForm(const std::function<void(TestedRegistDlg&)>& inside) {
    // DoModal returns only when the form has ended, so the action is queued first and runs inside
    // the modal loop. It has to end the form, or cause its end, for RunForm to return.
    ui::test::WhenIdle([&] { inside(form_); });
    return form_.DoModal(login_.handle());
  }

  void Fill(const RegistrationForm& values) { FillInto(form_, values); }
  // Empties the boxes first, so one form can be filled several times. The code box is emptied too
  // and values.code is not typed in, so a test must press the code button after filling, not
  // before.
  static void FillInto(CRegistDlg& form, const RegistrationForm& values) {
    const ui::Handle h = form.handle();
    for (const int id : {kRegAccountBox, kRegNicknameBox, kRegPasswordBox, kRegPasswordAgainBox,
                         kRegRecommenderBox, kRegCodeBox}) {
      form.Control(id).SetText(u"");
    }
    ui::test::Type(h, kRegAccountBox, values.name);
    ui::test::Type(h, kRegNicknameBox, values.nickname);
    ui::test::Type(h, kRegPasswordBox, values.password);
    ui::test::Type(h, kRegPasswordAgainBox, values.passwordAgain);
    ui::test::Type(h, kRegRecommenderBox, values.recommender);
  }
  // The popup is posted, not shown within the click, so the loop is pumped before a test looks at
  // the popups.
  void Register() {
    ui::test::Click(form_.handle(), kRegRegisterButton);
    ui::test::PumpUntilIdle();
  }
  // The server's answer, pumped until the form has taken it.
  void Answer(std::uint8_t code) {
    // The count is taken before the packet goes out, so a popup caused by this answer is sure to
    // raise it.
    const std::size_t before = form_.popups.size();
    const std::vector<std::uint8_t> body{code};
    ASSERT_TRUE(connection_->WritePacket(513, body));
    const bool shows = RegistrationResultText(code) != nullptr;
    // A code with a text is awaited until its popup arrives, up to the limit of 20000. A code
    // without one gives no sign to wait for, so the condition stays false and the wait runs its
    // full 300.
    ui::test::PumpUntil([&] { return shows ? form_.popups.size() > before : false; }, shows ? 20000 : 300);
    ui::test::PumpUntilIdle();
  }

  // The folder stands before form_ because members are constructed in order and CRegistDlg asks
  // for LoginPackPath() while it is being built.
  vxtest::TempAppFolder folder_;
  LoopbackPeer peer_;
  std::unique_ptr<PeerConnection> connection_;
  LoginStandIn login_;
  TestedRegistDlg form_;
};

TEST_F(RegistDlgTest, TheFormStartsWithItsListsSexTermsAndLimits) {
  const int result = RunForm([&](TestedRegistDlg& form) {
    EXPECT_EQ(GetApp()->registerDialog.load(), form.handle());
    EXPECT_EQ(form.ClientSize(), (ui::Size{login_testing::kRegisterWidth, login_testing::kRegisterHeight}));
    EXPECT_EQ(form.Control(kProvinceCombo).Items(), (std::vector<std::u16string>{u"北京", u"广东"}));
    EXPECT_EQ(form.Control(kCityCombo).Items(), (std::vector<std::u16string>{u"北京市"}));
    EXPECT_EQ(form.Control(kCountyCombo).Items(), (std::vector<std::u16string>{u"东城区", u"西城区"}));
    for (const int id : {kProvinceCombo, kCityCombo, kCountyCombo, kRegSexList})
      EXPECT_EQ(form.Control(id).Selection(), 0) << id;
    EXPECT_EQ(form.Control(kRegSexList).Items(), (std::vector<std::u16string>{u"男", u"女"}));
    EXPECT_TRUE(form.Control(kRegTermsBox).IsChecked());
    for (const auto& [id, limit] : {std::pair{kRegAccountBox, 12},
                                    {kRegPasswordBox, 20},
                                    {kRegPasswordAgainBox, 20},
                                    {kRegNicknameBox, 12},
                                    {kRegRecommenderBox, 12},
                                    {kRegCodeBox, 4}}) {
      EXPECT_EQ(form.Control(id).Limit(), limit) << id;
    }
    // This is the place PlaceWindow gave the box from the skin, not the one in the template.
    EXPECT_EQ(form.Control(kRegAccountBox).GetRect(), ui::Rect::FromSize(120, 76, 200, 24));
    EXPECT_EQ(ui::test::Pixels(form.handle()).Pixel(200, 20), login_testing::kRegisterBackground);
    EXPECT_FALSE(ui::test::Shape(form.handle()).empty());

    // A new province must renew both lists below it: 广东 brings 广州 and 深圳, with the county of 广州
    // since that city is selected first. Choosing 深圳 then changes only the counties.
    ui::test::Select(form.handle(), kProvinceCombo, 1);
    EXPECT_EQ(form.Control(kCityCombo).Items(), (std::vector<std::u16string>{u"广州", u"深圳"}));
    EXPECT_EQ(form.Control(kCountyCombo).Items(), (std::vector<std::u16string>{u"天河区"}));
    ui::test::Select(form.handle(), kCityCombo, 1);
    EXPECT_EQ(form.Control(kCountyCombo).Items(), (std::vector<std::u16string>{u"南山区"}));
    EXPECT_EQ(form.Control(kCountyCombo).Selection(), 0);
    ui::test::Click(form.handle(), kRegCloseButton);
  });
  EXPECT_EQ(result, kRegClosedByUser);
  // OnDestroy has withdrawn the handle by the time DoModal returns.
  EXPECT_EQ(GetApp()->registerDialog.load(), ui::kNoWindow);
  EXPECT_TRUE(connection_->WaitForClose()) << "the registration connection closes with the form";
}

TEST_F(RegistDlgTest, AFaultSendsNothingAndAValidFormSendsEveryField) {
  RunForm([&](TestedRegistDlg& form) {
    // Second items are chosen throughout, so the request cannot match by carrying the default
    // choices: 广东, 深圳 and 女 instead of the first entries.
    ui::test::Select(form.handle(), kProvinceCombo, 1);
    ui::test::Select(form.handle(), kCityCombo, 1);
    ui::test::Select(form.handle(), kRegSexList, 1);
    // The space in the name stops this attempt at the first check, so the missing code is not
    // reported until the second attempt.
    Fill({u"new bie", u"新人类", u"secret1", u"secret1", u"", u""});
    Register();
    Fill({u"newbie01", u"新人类", u"secret1", u"secret1", u"friend1", u""});
    Register();  // no code made yet
    EXPECT_EQ(form.popups, (std::vector<Popup>{{kFaultTitle, kNameFault}, {kFaultTitle, kCodeFault}}));
    ui::test::Click(form.handle(), kRegCodeButton);
    const std::string code = form.VerificationCode();
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(form.Control(kRegCodeBox).Text(), platform::Utf8ToWide(code)) << "the button fills the box";
    Register();
    // The first message the server gets is the valid form's.
    const std::optional<WirePacket> request = connection_->ReadPacket();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->command, 512);
    // The slots hold 16-bit units with room for a terminator: 5 for the city, 7 for the county, 13
    // each for name and nickname, one byte for the sex, 33 for the digest and 13 for the
    // recommender. That is 10 + 14 + 26 + 26 + 1 + 66 + 26 = 169 bytes, and the offsets below are
    // the running sums.
    ASSERT_EQ(request->body.size(), 169u);
    EXPECT_EQ(SlotText(request->body, 0, 5), u"4403");
    EXPECT_EQ(SlotText(request->body, 10, 7), u"440305");
    EXPECT_EQ(SlotText(request->body, 24, 13), u"newbie01");
    EXPECT_EQ(SlotText(request->body, 50, 13), u"新人类");
    EXPECT_EQ(request->body[76], 0) << "女";
    // The request carries the 32 hex digits of the MD5 digest, not the password as typed.
    EXPECT_EQ(SlotText(request->body, 77, 33), CVXMD5("secret1").HexDigest());
    EXPECT_EQ(SlotText(request->body, 143, 13), u"friend1");
    ui::test::Click(form.handle(), kRegCloseButton);
  });
}

TEST_F(RegistDlgTest, TheRecommenderOfRegIniTakesThePlaceOfTheBox) {
  // Written before the form runs, although OnRegister reads the setting only when Register is
  // pressed.
  folder_.Write("reg.ini", "[reg]\r\nID=boss01\r\n");
  RunForm([&](TestedRegistDlg& form) {
    // The Chinese recommender would be a fault if it were read, so a request that gets through
    // shows that the ID took its place before the checks.
    Fill({u"newbie02", u"newbie02", u"secret1", u"secret1", u"推荐", u""});
    ui::test::Click(form.handle(), kRegCodeButton);
    Register();
    const std::optional<WirePacket> request = connection_->ReadPacket();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(form.popups.empty()) << "the box's Chinese is never looked at";
    EXPECT_EQ(SlotText(request->body, 143, 13), u"boss01");
    ui::test::Click(form.handle(), kRegCloseButton);
  });
}

TEST_F(RegistDlgTest, EveryResultShowsItsTextAndClearsTheCode) {
  struct Case {
    std::uint8_t code;
    const char16_t* text;
  };
  // Code 1 is left out because it also hands the account over, which has a test of its own. Code 9
  // has no text and covers the silent branch.
  const Case cases[] = {{0, u"注册失败！"},
                        {2, u"请选择正确的城市！"},
                        {3, u"此帐户已存在！"},
                        {4, u"此昵称已存在！"},
                        {5, u"您填写的推荐人不存在！"},
                        {6, u"注册失败！"},
                        {7, u"系统繁忙,请稍后注册!"},
                        {9, nullptr}};
  RunForm([&](TestedRegistDlg& form) {
    for (const Case& c : cases) {
      SCOPED_TRACE(int{c.code});
      // One form serves all the cases, so popups of the round before must go, or the exact
      // comparison below would fail.
      form.popups.clear();
      Fill({u"newbie03", u"newbie03", u"secret1", u"secret1", u"", u""});
      ui::test::Click(form.handle(), kRegCodeButton);
      Register();
      // The request is taken off the connection in each round, so the next round reads its own.
      ASSERT_TRUE(connection_->ReadPacket().has_value());
      Answer(c.code);
      if (c.text != nullptr) {
        EXPECT_EQ(form.popups, (std::vector<Popup>{{kPromptTitle, c.text}}));
      } else {
        EXPECT_TRUE(form.popups.empty());
      }
      EXPECT_EQ(form.VerificationCode(), "") << "a new code is needed";
      EXPECT_TRUE(ui::IsWindow(form.handle())) << "the form stays open";
      // Registering again without a new code is refused.
      form.popups.clear();
      // The boxes still hold the values of the valid form, so the refusal can come only from the
      // dropped code.
      Register();
      EXPECT_EQ(form.popups, (std::vector<Popup>{{kFaultTitle, kCodeFault}}));
    }
    // None of these codes may tell the login dialog that an account is ready.
    EXPECT_EQ(login_.filled, 0);
    ui::test::Click(form.handle(), kRegCloseButton);
  });
}

TEST_F(RegistDlgTest, ASuccessHandsTheAccountToTheLoginDialogWhichClosesTheForm) {
  const int result = RunForm([&](TestedRegistDlg& form) {
    Fill({u"newbie04", u"新人类", u"p4ssword", u"p4ssword", u"", u""});
    ui::test::Click(form.handle(), kRegCodeButton);
    Register();
    ASSERT_TRUE(connection_->ReadPacket().has_value());
    Answer(1);
    EXPECT_EQ(form.popups, (std::vector<Popup>{{kPromptTitle, u"恭喜您，注册成功！"}}));
    // The slots are read as terminated strings, and they hold the password as typed because the
    // login dialog is to be filled with it.
    EXPECT_EQ(std::u16string(GetApp()->regUserName.data()), u"newbie04");
    EXPECT_EQ(std::u16string(GetApp()->regPassword.data()), u"p4ssword");
    // Answer pumps until the queue is idle, so the notice posted to login_ has been counted by
    // now.
    EXPECT_EQ(login_.filled, 1);
    EXPECT_EQ(form.VerificationCode(), "");
    // Takes the part of the login dialog, since LoginStandIn only counts the notice. The message
    // ends the form with the success result checked below.
    ui::Post(form.handle(), WM_REGISTER_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, kRegClosedAfterSuccess);
  EXPECT_TRUE(connection_->WaitForClose());
}

TEST_F(RegistDlgTest, WithTheRegistrationPageOpenedNothingIsChecked) {
  GetApp()->regPageOpened = 1;
  RunForm([&](TestedRegistDlg& form) {
    // A name of one letter and empty passwords would each be a fault, so a lone busy popup shows
    // that the flag is looked at before the checks.
    Fill({u"x", u"", u"", u"", u"", u""});
    Register();
    EXPECT_EQ(form.popups, (std::vector<Popup>{{kPromptTitle, u"系统繁忙,请稍后注册!"}}));
    ui::test::Click(form.handle(), kRegCloseButton);
  });
  EXPECT_TRUE(connection_->WaitForClose()) << "nothing was sent before the close";
}

TEST_F(RegistDlgTest, ResetEmptiesTheBoxesAndKeepsTheLists) {
  RunForm([&](TestedRegistDlg& form) {
    ui::test::Select(form.handle(), kProvinceCombo, 1);
    ui::test::Select(form.handle(), kRegSexList, 1);
    // The two passwords differ on purpose: Reset does not depend on a form that would pass. The
    // code button then fills the last box, so all six hold text before the reset.
    Fill({u"newbie05", u"昵称", u"secret1", u"secret2", u"friend", u""});
    ui::test::Click(form.handle(), kRegCodeButton);
    ui::test::Click(form.handle(), kRegResetButton);
    for (const int id : {kRegAccountBox, kRegNicknameBox, kRegPasswordBox, kRegPasswordAgainBox,
                         kRegRecommenderBox, kRegCodeBox}) {
      EXPECT_EQ(form.Control(id).Text(), u"") << id;
    }
    // The province and sex were moved off their first items, so a reset that refilled the lists
    // would show here.
    EXPECT_EQ(form.Control(kProvinceCombo).Text(), u"广东");
    EXPECT_EQ(form.Control(kRegSexList).Text(), u"女");
    ui::test::Click(form.handle(), kRegCloseButton);
  });
}

TEST_F(RegistDlgTest, WithoutItsSkinOrListsTheFormKeepsItsLayoutAndStillRegisters) {
  // Each round replaces the pack before its form is built. The first lacks the skin and region
  // scripts, and the second has a reg.luac that begins like a compiled Lua chunk but does not go
  // on as one.
  for (const bool brokenSkin : {false, true}) {
    SCOPED_TRACE(brokenSkin ? "reg.luac not a chunk" : "no reg.luac, no region list");
    if (brokenSkin) {
      ASSERT_TRUE(vxtest::WriteStoredPack(folder_.path() / "login.vxp", {{"reg.luac", "\x1bLua broken"}}));
    } else {
      ASSERT_TRUE(
          vxtest::WritePack(folder_.path() / "login.vxp", {{"CharList.luac", login_testing::kWords}}));
    }
    // A form of its own for each round, so nothing loaded in the first can hide a failure in the
    // second. Fill and Register work on form_, hence FillInto and the direct clicks below.
    TestedRegistDlg form;
    ui::test::WhenIdle([&] {
      // With no background to take a size from, OnInitDialog skips the resize and the template's
      // size remains.
      EXPECT_EQ(form.ClientSize(), CRegistDlg::Template().size);
      EXPECT_EQ(form.Control(kProvinceCombo).ItemCount(), 0);
      FillInto(form, {u"newbie06", u"newbie06", u"secret1", u"secret1", u"", u""});
      ui::test::Click(form.handle(), kRegCodeButton);
      ui::test::Click(form.handle(), kRegRegisterButton);
      ui::test::PumpUntilIdle();
      // Neither the missing skin nor the empty region lists may count as a fault.
      EXPECT_TRUE(form.popups.empty());
      const std::optional<WirePacket> request = connection_->ReadPacket();
      ASSERT_TRUE(request.has_value());
      EXPECT_EQ(SlotText(request->body, 0, 5), u"") << "no region: an empty city code";
      EXPECT_EQ(SlotText(request->body, 24, 13), u"newbie06");
      form.EndDialog(kRegClosedByUser);
    });
    form.DoModal(login_.handle());
    // The form closed the connection when it was destroyed, so the next round needs a new one. The
    // one made after the last round is closed by TearDown.
    ASSERT_NE(GetRegNet().Connect("127.0.0.1", peer_.Port()), 0);
    connection_ = peer_.Accept();
    ASSERT_NE(connection_, nullptr);
  }
}

TEST_F(RegistDlgTest, AKeyOnTheFormItselfIsAnsweredWithABox) {
  // The kit records message boxes outside the form, so those of earlier tests are dropped before
  // counting.
  ui::test::ClearMessageBoxes();
  RunForm([&](TestedRegistDlg& form) {
    // Control 0 stands for the form itself, and OnKeyDown answers that key with a box. The second
    // key names the account box, so it is left to that control and adds no message box.
    ui::test::PressKey(form.handle(), 'A', 0);
    ui::test::PressKey(form.handle(), 'A', kRegAccountBox);
    ASSERT_EQ(ui::test::MessageBoxes().size(), 1u) << "a key in a box is the box's";
    EXPECT_EQ(ui::test::MessageBoxes()[0].text, u"提示");
    EXPECT_EQ(ui::test::MessageBoxes()[0].caption, u"错误");
    EXPECT_EQ(ui::test::MessageBoxes()[0].owner, form.handle());
    ui::test::Click(form.handle(), kRegCloseButton);
  });
}

TEST_F(RegistDlgTest, ADroppedConnectionIsReportedAndTheFormStaysOpen) {
  RunForm([&](TestedRegistDlg& form) {
    // The server's end is closed while the form is open. The notice reaches the form through the
    // message loop, so the test pumps until a popup appears.
    connection_->Close();
    ASSERT_TRUE(ui::test::PumpUntil([&] { return !form.popups.empty(); }, 20000));
    EXPECT_EQ(form.popups, (std::vector<Popup>{{kPromptTitle, kRegisterConnectFailedText}}));
    EXPECT_TRUE(ui::IsWindow(form.handle()));
    // OnKeyDown lets Esc through even on the form itself, so it keeps its dialog meaning and ends
    // the modal run.
    ui::test::PressKey(form.handle(), ui::kVkEscape);
  });
}

}  // namespace
