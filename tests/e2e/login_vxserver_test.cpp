// From the login dialog to the hall window's first tick against vxserver over loopback, in this process: the
// login phase runs the real dialog on the headless window kit, a scripted person types and clicks, the hall
// window runs on the engine with SDL's dummy video driver. The stores written are read back by a fresh
// process (this test program started again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hall/app/login_phase.h"
#include "hall/app/main_loop.h"
#include "hall/app/startup.h"
#include "hall/core/app.h"
#include "hall/core/options_store.h"
#include "hall/login/account_model.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/login/main_dlg.h"
#include "hall/login/msg_box.h"
#include "hall/login/regist_dlg.h"
#include "hall/login/testing/login_pack.h"
#include "hall/net/connections.h"
#include "hall/script/main_wnd.h"
#include "hall/script/test_hall_window.h"
#include "hall/script/test_packs.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tools/vxserver/testing/running_server.h"
#include "ui/test_driver.h"

namespace {

// Carries the store folder from the login test to the process it starts. In an ordinary run it is
// unset, and the reading test skips itself.
constexpr char kStoreFolderVariable[] = "VX_E2E_STORE_FOLDER";

// The smallest hall script the window can run: each hook appends a word to the global `seen`, so
// the list shows which hooks ran, how often and in what order.
constexpr char kHallScript[] = R"(
seen = {}
l_GameWnd = {}
function l_GameWnd:lf_InitWindow() seen[#seen + 1] = 'init' end
function l_GameWnd:lf_FrameUpdate() seen[#seen + 1] = 'frame' return true end
)";

// The newest live window made after `after` (handles count up), or none.
ui::Handle NewestWindowAfter(ui::Handle after) {
  // Looks at the 64 handles above `after`, highest first, so the newest live window wins: for 10
  // it tries 74 down to 11. A window more than 64 handles newer is not found.
  for (ui::Handle h = after + 64; h > after; --h) {
    if (ui::IsWindow(h)) return h;
  }
  return ui::kNoWindow;
}

// Builds a complete client installation in a temporary folder and a server with two accounts for
// each test. The scripted person is queued before RunLoginPhase, since that call stays in the
// dialog until the login phase ends; the work queued then runs from inside it. The app object and
// the hall process are shared by the tests of this program, so SetUp and TearDown put their state
// back.
class LoginToHallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetAppFolder(client_.path());
    app_ = GetApp();
    login::GetLoginExchange();
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ui::test::ForgetQuit();
    vxserver::Account demo;
    demo.name = "demo";
    // Differs from the login name, so a test that finds it in the player knows it came from the
    // server's account.
    demo.nickname = "演示";
    demo.digest = CVXMD5("secret").HexDigestA();
    vxserver::Account banned;
    banned.name = banned.nickname = "bob1";
    banned.digest = CVXMD5("secret").HexDigestA();
    ASSERT_EQ(server_.Accounts().Add(demo), vxserver::AccountDatabase::AddResult::kAdded);
    ASSERT_EQ(server_.Accounts().Add(banned), vxserver::AccountDatabase::AddResult::kAdded);
    // The account has to exist before it can be banned, so this follows Add.
    ASSERT_TRUE(server_.Accounts().SetBanned("bob1", true));
    ASSERT_TRUE(server_.Start());

    // The server is started before the client's files are written, because they carry the ports it
    // reports.
    ASSERT_TRUE(login_testing::WriteInstallation(client_.path(), server_.Port(vxserver::Role::kLogin)));
    // The .ll entry lists the script under its .lua name, while the pack holds the compiled chunk
    // under the same name with .luac.
    ASSERT_TRUE(
        vxtest::WriteStoredPack(client_.path() / "hall/Script/script.vxp",
                                {{"Hall\\Script\\GameWnd.ll", "Hall\\Script\\main.lua\r\n"},
                                 {"Hall\\Script\\main.luac", script_testing::CompileChunk(kHallScript)}}));
    client_.Write("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" +
                                    std::to_string(server_.Port(vxserver::Role::kRegister)) + "\r\n");
    ASSERT_EQ(process_.Init(), 1);
    SetLoginDialogFactory(MakeLoginDialog);
    // The app object outlives a test, so a login made by an earlier one is cleared here.
    app_->loggedIn = 0;
  }
  void TearDown() override {
    CloseHallWindowOfTest();
    // The fixture's members are destroyed only after TearDown, so the connections close while the
    // server still exists.
    CloseAllConnections();
    SetLoginDialogFactory({});
    ui::test::ForgetQuit();
  }

  // Loads the handle anew on each call, so the helpers follow the dialog now open and must be
  // called only while there is one.
  static ui::Handle LoginDialog() { return app_->loginDialog.load(); }
  static ui::ControlRef LoginControl(int id) { return ui::ControlRef(LoginDialog(), id); }

  // Types the account and password as a person does and presses Login.
  static void LogIn(std::u16string_view name, std::u16string_view password) {
    // A refused login can leave its name in the box, as "demo" stays after a wrong password, so
    // both boxes are emptied before typing.
    LoginControl(kLoginAccountBox).SetText(u"");
    LoginControl(kLoginPasswordBox).SetText(u"");
    ui::test::Type(LoginDialog(), kLoginAccountBox, name);
    ui::test::Type(LoginDialog(), kLoginPasswordBox, password);
    ui::test::Click(LoginDialog(), kLoginButton);
  }

  // Waits for the next skinned box over `owner`, keeps its text and presses OK.
  static std::u16string AnswerNextBox(ui::Handle owner) {
    std::u16string text;
    bool answered = false;
    // The answer is queued first and then the loop is pumped until it has run. If no box appears
    // before the pump gives up, the text stays empty and the caller's check of it fails.
    ui::test::WhenIdleAnd([owner] { return NewestWindowAfter(owner) != ui::kNoWindow; },
                          [&] {
                            const ui::Handle box = NewestWindowAfter(owner);
                            text = ui::ControlRef(box, kBoxMessageText).Text();
                            ui::test::Click(box, kBoxOk);
                            answered = true;
                          });
    ui::test::PumpUntil([&] { return answered; }, 20000);
    return text;
  }

  // The hall window's first tick: what its script saw.
  std::vector<std::string> FirstTick() {
    EXPECT_TRUE(process_.OpenHallWindow());
    EXPECT_TRUE(process_.Tick());
    // One opening and one tick should give exactly "init", "frame"; a missing, repeated or swapped
    // hook changes the list.
    return ScriptStringList(GetMainWnd()->script().State(), "seen");
  }

  platform::testing::TempFolder data_;
  vxtest::TempAppFolder client_;
  // Built from data_'s path, so data_ must stay declared above it: it is then created before the
  // server and removed after it.
  vxserver::testing::RunningServer server_{data_.path()};
  hallapp::HallProcess& process_ = hallapp::GetHallProcess();
  // Static because the static helpers above use it; SetUp fills it before they run.
  static inline CVXApp* app_ = nullptr;
};

TEST_F(LoginToHallTest, AnAcceptedLoginOpensTheHallWindowAndAFreshProcessReadsTheStores) {
  ui::test::WhenIdle([] {
    // Ticked so that the login is stored with its password, which the fresh process then checks as
    // savePassword 1.
    ui::test::Click(LoginDialog(), kLoginSavePasswordBox);
    LogIn(u"demo", u"secret");
  });
  ASSERT_TRUE(process_.RunLoginPhase(1));
  ASSERT_EQ(app_->loggedIn, 1);
  EXPECT_EQ(app_->player.NickName(), u"演示");
  EXPECT_EQ(FirstTick(), (std::vector<std::string>{"init", "frame"}));
  EXPECT_EQ(GetMainWnd()->engine() != nullptr, true);
  EXPECT_TRUE(ui::test::PumpUntil(
      [&] { return server_.Logged("identification of user 10000: accepted") >= 1; }, 20000))
      << "the hall window's connections identify themselves";

  // The child inherits the variable, and the filter limits it to the reading test. Nothing of this
  // process's memory reaches it, so the values it checks must come from the files. The variable is
  // removed right after, so that later tests here do not see it.
  setenv(kStoreFolderVariable, client_.path().c_str(), 1);
  const int status = platform::SpawnAndWait("/proc/self/exe", {"--gtest_filter=StoresOfALogin.*"});
  unsetenv(kStoreFolderVariable);
  EXPECT_EQ(status, 0) << "the fresh process found the stores as this login left them";
}

// Run by the test above in a fresh process.
TEST(StoresOfALogin, AreReadBackByAFreshProcess) {
  const char* folder = std::getenv(kStoreFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "started by the login test only";
  platform::SetAppFolder(folder);
  CVXLoginEvent accounts;
  ASSERT_TRUE(accounts.LoadAccounts(AppFolder() + u"config.db"));
  EXPECT_EQ(accounts.kind0Names, std::vector<std::u16string>{u"demo"});
  EXPECT_EQ(accounts.savePassword, 1);
  EXPECT_EQ(accounts.autoLogin, 0);
  EXPECT_EQ(accounts.GetUserName(), u"demo");
  // The stored password comes back as the MD5 hex digest of what was typed, not as the typed word.
  EXPECT_EQ(accounts.GetPassword(), CVXMD5("secret").HexDigest());
  EXPECT_EQ(std::u16string(accounts.serverName.data()), u"DX1");
  EXPECT_TRUE(LoadOptions());
  EXPECT_EQ(Options().nWidth, 1024);
}

TEST_F(LoginToHallTest, RefusedLoginsShowTheServersReasonAndTheDialogStaysUsable) {
  struct Case {
    std::u16string_view name;
    std::u16string_view password;
    const char16_t* text;
    std::u16string_view nameAfter;
  };
  // "bob1" uses its right password, so only the ban can refuse it. "nobody" was never added, and
  // it is the one case after which the account box must be empty.
  const Case cases[] = {{u"demo", u"wrong1", kWrongPasswordText, u"demo"},
                        {u"bob1", u"secret", kBannedAccountText, u"bob1"},
                        {u"nobody", u"secret", kUnknownAccountText, u""}};
  std::vector<std::u16string> shown;
  std::vector<std::u16string> namesAfter;
  // All four attempts run inside one login phase and one dialog, which is what shows that a
  // refusal leaves the dialog working.
  ui::test::WhenIdle([&] {
    for (const Case& c : cases) {
      LogIn(c.name, c.password);
      shown.push_back(AnswerNextBox(LoginDialog()));
      // The button is enabled again once the refusal has been dealt with; only then is the account
      // box read and the next attempt typed.
      ui::test::PumpUntil([] { return LoginControl(kLoginButton).IsEnabled(); }, 20000);
      namesAfter.push_back(LoginControl(kLoginAccountBox).Text());
    }
    // Still usable: the right password logs in.
    LogIn(u"demo", u"secret");
  });
  ASSERT_TRUE(process_.RunLoginPhase(1));
  // Stops here on a mismatch, since the loop below indexes both lists by case.
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(shown[i], cases[i].text);
    EXPECT_EQ(namesAfter[i], cases[i].nameAfter) << "result 4 forgets the name";
  }
  EXPECT_EQ(app_->loggedIn, 1);
}

TEST_F(LoginToHallTest, ANewAccountRegistersAndLogsInToTheHall) {
  // Also serves as a signal: it stays empty until the box over the form has been answered, and the
  // wait further down relies on that.
  std::u16string welcome;
  ui::test::WhenIdle([&] {
    const ui::Handle login = LoginDialog();
    // The form, opened once the registration connection is up.
    ui::test::WhenIdleAnd([] { return app_->registerDialog.load() != ui::kNoWindow; },
                          [&] {
                            const ui::Handle form = app_->registerDialog.load();
                            ui::test::Type(form, kRegAccountBox, u"newbie01");
                            ui::test::Type(form, kRegPasswordBox, u"fresh123");
                            ui::test::Type(form, kRegPasswordAgainBox, u"fresh123");
                            ui::test::Type(form, kRegNicknameBox, u"新来的");
                            ui::test::Click(form, kRegCodeButton);
                            ui::test::Click(form, kRegRegisterButton);
                            welcome = AnswerNextBox(form);
                          });
    // Pressed only after the form's handler is queued, so the handler is in place whenever the
    // form opens.
    ui::test::Click(login, kLoginRegisterButton);
    // The form opens, registers and closes; the new account then stands in the inputs.
    ui::test::PumpUntil([&] { return !welcome.empty() && app_->registerDialog.load() == ui::kNoWindow; },
                        20000);
    EXPECT_EQ(LoginControl(kLoginAccountBox).Text(), u"newbie01");
    // No password is typed: the login can succeed only if the registration left the password in
    // its box as well as the name.
    ui::test::Click(login, kLoginButton);
  });
  ASSERT_TRUE(process_.RunLoginPhase(1));
  EXPECT_EQ(welcome, u"恭喜您，注册成功！");
  ASSERT_EQ(app_->loggedIn, 1);
  // The nickname was typed only into the form, so it has made the whole way to the server and back
  // with the login.
  EXPECT_EQ(app_->player.NickName(), u"新来的");
  EXPECT_EQ(FirstTick(), (std::vector<std::string>{"init", "frame"}));
}

TEST_F(LoginToHallTest, ClosingTheDialogEndsTheLoginPhaseWithoutTheHall) {
  ui::test::WhenIdle([] { ui::test::Click(LoginDialog(), kLoginCloseButton); });
  // The phase counts as successful even when the person closes the dialog; loggedIn is what tells
  // the two endings apart.
  ASSERT_TRUE(process_.RunLoginPhase(1));
  EXPECT_EQ(app_->loggedIn, 0);
  EXPECT_FALSE(HasMainWnd());
}

}  // namespace
