// The login dialog on the headless window kit, against a login server played by the test over loopback.
#include "hall/login/main_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hall/core/app.h"
#include "hall/core/store_file.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/login/msg_box.h"
#include "hall/login/regist_dlg.h"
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
using Bytes = std::vector<std::uint8_t>;

using login_testing::Popup;
using login_testing::SlotText;
// The dialog with its popup messages kept instead of shown (unless a test wants the real box).
using TestedMainDlg = login_testing::PopupKeeping<CMainDlg>;

// Stands in for the registration form: counts the close requests it gets.
class RecordingForm : public ui::Dialog {
 public:
  // Holds the number of WM_REGISTER_CLOSE messages delivered so far; the form never resets it.
  int closes = 0;

 protected:
  // Answers 0 to every message and leaves the window standing even on a close request, so the test
  // can still read the count after the dialog has asked.
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override {
    if (message == WM_REGISTER_CLOSE) ++closes;
    return 0;
  }
};

// Builds the body of a login answer: all zero except the result code in byte 16 and a player
// number in the four bytes from 17. The tests send code 1 for success, 2 to 5 for refusals; 2, 3
// and 4 have a text of their own, 5 has none.
Bytes LoginResult(std::uint8_t code) {
  Bytes body(CVXPlayer::kSize, 0);
  body[16] = code;
  platform::WriteI32(body.data() + 17, 10001);
  return body;
}

Bytes AddressRecord(std::uint16_t kind, std::uint16_t port, std::u16string_view host) {
  Bytes record(40, 0);
  platform::WriteU16(record.data(), kind);
  platform::WriteU16(record.data() + 2, port);
  for (std::size_t i = 0; i < host.size(); ++i) platform::WriteU16(record.data() + 4 + 2 * i, host[i]);
  return record;
}

// The hex digest is 32 units long, so it fits a Slot<33> with its closing zero.
std::u16string Md5(const char* text) {
  return CVXMD5(text).HexDigest();
}

// Makes the fixed-size, zero-filled text field that the account record and the application object
// use. The text must be shorter than N, since the copy does not check and readers rely on a zero
// after the text: Slot<13>(u"alice01") holds 7 units and 6 zeros.
template <std::size_t N>
std::array<char16_t, N> Slot(std::u16string_view text) {
  std::array<char16_t, N> slot{};
  std::copy(text.begin(), text.end(), slot.begin());
  return slot;
}

// The inputs that busy disables (the hidden label 1006 follows them, but starts disabled).
constexpr int kInputs[] = {kLoginAccountBox, kLoginPasswordBox, kLoginAutoLoginBox, kLoginSavePasswordBox,
                           kLoginButton};

// Gives each test its own folder, login server and dialog. The application object, the login
// connection, the quit request and the event queue outlive a test, so SetUp and TearDown both put
// them back; a new test that changes another field of the application object has to reset it here
// as well.
class MainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned exchange is not used here; the call makes sure it exists before a dialog logs
    // in.
    login::GetLoginExchange();
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    // A quit left by an earlier test in the same process would otherwise be read as this test's
    // result by QuitRequested.
    ui::test::ForgetQuit();
    // Fixes the area the dialog centres itself in, so the expected centre does not depend on the
    // machine.
    ui::test::SetWorkArea({0, 0, 1280, 1024});
    // The server list written into the folder names the port of this test's own peer, so every
    // login made from this installation arrives at peer_.
    ASSERT_TRUE(login_testing::WriteInstallation(folder_.path(), peer_.Port()));
    // The start-up test expects the %s of this name to be replaced by the version in game.ini:
    // "游戏%s大厅" with 2.0.1 becomes "游戏2.0.1大厅".
    folder_.Write("local.ini",
                  platform::Utf8ToAnsi("[Name]\r\nName=游戏%s大厅\r\n[URL]\r\nHttp=http://127.0.0.1/ad\r\n"));
    folder_.Write("game.ini", "[VERSION]\r\nversion=2.0.1\r\n");
    CVXApp& app = *GetApp();
    app.loggedIn = 0;
    // Starts at 1, so the login kind 0 expected later in the request is not simply the value set
    // here.
    app.loginKind = 1;
    app.userName = {};
    app.passwordDigest = {};
    app.regUserName = {};
    app.regPassword = {};
    app.regPageOpened = 0;
    DrainEvents();
  }
  void TearDown() override {
    // The order matters: the dialog goes first, then the connection that posts to it, and only
    // then are the remaining messages pumped, when no dialog is left to act on them. The quit and
    // the events are dropped last because closing and pumping can still produce some.
    dialog_.reset();
    GetLoginNet().Close();
    ui::test::PumpUntilIdle();
    ui::test::ForgetQuit();
    DrainEvents();
    // Window handles kept by the application object would be stale in the next test. The
    // registration test puts a handle there by hand, and its form is already destroyed when this
    // runs.
    GetApp()->loginDialog = ui::kNoWindow;
    GetApp()->registerDialog = ui::kNoWindow;
  }

  // Takes the queued application events out in order until none is left. The queue is empty
  // afterwards, so a caller that drops the result discards them.
  static std::vector<AppEvent> DrainEvents() {
    std::vector<AppEvent> events;
    AppEvent event;
    while (GetApp()->TakeEvent(event)) events.push_back(event);
    return events;
  }
  // Tells whether a login connection was reported as made. The whole queue is drained before the
  // search, so the call also uses up every other event, and a second call without a new connection
  // returns false.
  static bool LoginConnectedQueued() {
    for (const AppEvent& event : DrainEvents()) {
      if (event.kind == kMessageEvent && event.param2 == MSG_LOGIN_CONNECTED) return true;
    }
    return false;
  }

  // Must run before Open, because the dialog reads config.db while it is being created. A failed
  // write ends only this helper, not the calling test, but it still marks the test as failed.
  void WriteAccounts(const vxstore::AccountRecord& record) {
    ASSERT_TRUE(vxstore::WriteStore(folder_.path() / "config.db", vxstore::SerializeAccounts(record)));
  }
  // Reads config.db back through a fresh model, so the result shows what is on disk and not what
  // the open dialog holds in memory. The digest and the user name are picked up from the
  // application object after the load, the rest from the model; fields not copied here, such as
  // loginKind, keep their defaults.
  vxstore::AccountRecord ReadAccounts() {
    CVXLoginEvent model;
    EXPECT_TRUE(model.LoadAccounts(folder_.Wide("config.db")));
    vxstore::AccountRecord record;
    record.kind0Names = model.kind0Names;
    record.savePassword = model.savePassword;
    record.autoLogin = model.autoLogin;
    record.passwordDigest = GetApp()->passwordDigest;
    record.userName = GetApp()->userName;
    return record;
  }

  // Replaces the current dialog with a new one. The old object is destroyed before Create runs, so
  // at most one login window exists at a time, and a reference from an earlier Open is dead after
  // this call. Files and application fields that start-up depends on must be in place before it.
  TestedMainDlg& Open() {
    dialog_ = std::make_unique<TestedMainDlg>();
    EXPECT_TRUE(dialog_->Create());
    return *dialog_;
  }
  ui::ControlRef Control(int id) const { return dialog_->Control(id); }

  // Types into the boxes and presses Login.
  void TypeAndLogIn(std::u16string_view name, std::u16string_view password) {
    // The dialog may have filled both boxes from config.db, and typing adds to what is there, so
    // they are emptied first. Tests that need the filled-in text press Login themselves instead of
    // calling this.
    Control(kLoginAccountBox).SetText(u"");
    Control(kLoginPasswordBox).SetText(u"");
    ui::test::Type(dialog_->handle(), kLoginAccountBox, name);
    ui::test::Type(dialog_->handle(), kLoginPasswordBox, password);
    ui::test::Click(dialog_->handle(), kLoginButton);
    // The connect runs in the background; to a server that answers it returns at once.
    PumpUntil([&] { return !dialog_->IsConnecting(); });
    // Delivers what is still queued after the connect has returned, so callers can look at the
    // popups and the busy state straight away.
    ui::test::PumpUntilIdle();
  }

  // The login request the dialog's connection sends to the test's server.
  std::optional<WirePacket> AcceptLogin() {
    // Replaces the connection of an earlier login, which is destroyed by the assignment. The new
    // one stays in connection_ so that the test can answer on it or wait for its end.
    connection_ = peer_.Accept();
    if (connection_ == nullptr) return std::nullopt;
    return connection_->ReadPacket();
  }

  // Runs the message loop until the condition holds, because the connection's results reach the
  // dialog only as posted messages. The wait is bounded by kPeerWaitMs, so a message that does not
  // come fails the test instead of hanging it.
  bool PumpUntil(const std::function<bool()>& done) {
    return ui::test::PumpUntil(done, commlib::testing::kPeerWaitMs);
  }

  // Checks the inputs against the expected state, and that Register, Close and Minimise stay
  // enabled in both states: busy must not take away the user's way out.
  void ExpectInputsEnabled(bool enabled) {
    for (const int id : kInputs) EXPECT_EQ(Control(id).IsEnabled(), enabled) << "control " << id;
    for (const int id : {kLoginRegisterButton, kLoginCloseButton, kLoginMinimiseButton})
      EXPECT_TRUE(Control(id).IsEnabled()) << "control " << id;
  }

  // Members are destroyed from the last to the first, so the dialog goes before the accepted
  // connection, that before the listening peer, and the folder after everything that may have used
  // its files.
  vxtest::TempAppFolder folder_;
  LoopbackPeer peer_;
  std::unique_ptr<PeerConnection> connection_;
  std::unique_ptr<TestedMainDlg> dialog_;
};

TEST_F(MainDlgTest, StartUpTakesTheSkinTitleBannerLimitsAndShape) {
  TestedMainDlg& dialog = Open();
  EXPECT_EQ(dialog.ClientSize(), (ui::Size{login_testing::kLoginWidth, login_testing::kLoginHeight}));
  // Centres are compared instead of corners, so the check holds for any size of skin.
  EXPECT_EQ(dialog.WindowRect().centre(), (ui::Rect{0, 0, 1280, 1024}).centre());
  EXPECT_EQ(dialog.Title(), u"游戏2.0.1大厅");
  EXPECT_EQ(GetApp()->appVersion, u"2.0.1");
  EXPECT_EQ(GetApp()->loginDialog.load(), dialog.handle());
  EXPECT_EQ(Control(kLoginBanner).Address(), u"http://127.0.0.1/ad");
  EXPECT_EQ(Control(kLoginBanner).GetRect(), ui::Rect::FromSize(21, 45, 510, 127));
  EXPECT_EQ(Control(kLoginAccountBox).Limit(), 12);
  EXPECT_EQ(Control(kLoginPasswordBox).Limit(), 20);
  EXPECT_EQ(Control(kLoginAccountBox).GetRect(), ui::Rect::FromSize(150, 190, 200, 26));
  EXPECT_EQ(Control(kLoginButton).GetRect(), ui::Rect::FromSize(400, 190, 100, 40));
  EXPECT_FALSE(Control(kLoginAutoLoginBox).IsChecked());

  // These points lie on the bare background, on the logo and on the face of the Login button, so
  // they show that each layer was drawn and in the right order.
  const ui::Surface pixels = ui::test::Pixels(dialog.handle());
  EXPECT_EQ(pixels.Pixel(300, 100), login_testing::kLoginBackground);
  EXPECT_EQ(pixels.Pixel(60, 20), login_testing::kLoginLogo);
  EXPECT_EQ(pixels.Pixel(450, 195), login_testing::kButtonFace) << "the Login button's normal cell";
  // The shape leaves out exactly the magenta corners.
  const std::vector<ui::Rect> shape = ui::test::Shape(dialog.handle());
  // The window shape comes as a list of rectangles; a point belongs to the window when at least
  // one of them contains it.
  const auto inShape = [&](ui::Point p) {
    return std::any_of(shape.begin(), shape.end(), [&](const ui::Rect& r) { return r.Contains(p); });
  };
  // Both tested corners are cut away, while (6, 0) is already inside, so the cut at the top left
  // ends within the first six pixels of the row.
  EXPECT_FALSE(inShape({0, 0}));
  EXPECT_FALSE(inShape({login_testing::kLoginWidth - 1, login_testing::kLoginHeight - 1}));
  EXPECT_TRUE(inShape({6, 0}));
  EXPECT_TRUE(inShape({280, 160}));
  // The point lies on the background and not on a control, so pressing there has to start a window
  // drag from that same point.
  ui::test::MouseDown(dialog.handle(), {40, 300});
  EXPECT_EQ(ui::test::LastDragStart(dialog.handle()), (ui::Point{40, 300})) << "dragged by its background";
  ui::test::MouseUp(dialog.handle(), {40, 300});
}

TEST_F(MainDlgTest, TheTitleSubstitutesOnlyTheFirstPercentS) {
  struct Case {
    const char* name;
    std::u16string_view title;
  };
  // The name comes from a file, so it must be treated as text and not as a format: "%s-%s" becomes
  // "2.0.1-%s", and the other percent sequences, even "%%", stay as written. An empty name gives
  // an empty title.
  const Case cases[] = {{"大厅%s", u"大厅2.0.1"},
                        {"%s-%s", u"2.0.1-%s"},
                        {"100%% %d %n %x", u"100%% %d %n %x"},
                        {"平台", u"平台"},
                        {"", u""}};
  for (const Case& c : cases) {
    // The file is written before Open because the title is made at start-up. The version still
    // comes from the game.ini that SetUp wrote.
    folder_.Write("local.ini", platform::Utf8ToAnsi(std::string("[Name]\r\nName=") + c.name + "\r\n"));
    EXPECT_EQ(Open().Title(), c.title) << c.name;
  }
}

TEST_F(MainDlgTest, TheLoginChecksLengthsBeforeAnythingIsSent) {
  struct Case {
    std::u16string_view name;
    std::u16string_view password;
    bool sent;
  };
  // The cases sit on both sides of the limits: three characters are too few for the name or the
  // password, four are enough for each, and 12 and 20 are the longest that the boxes take. The
  // Chinese case passes with four characters in each box.
  const Case cases[] = {
      {u"abc", u"secret", false},
      {u"abcd", u"123", false},
      {u"", u"", false},
      {u"abcd", u"1234", true},
      {u"abcdefghijkl", u"12345678901234567890", true},
      {u"张三李四", u"密码密码", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.name) + "/" + platform::WideToUtf8(c.password));
    TestedMainDlg& dialog = Open();
    TypeAndLogIn(c.name, c.password);
    if (!c.sent) {
      // Comparing the whole list also shows that the message appears exactly once.
      EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kLoginFailedTitle, kBadNameOrPasswordText}}));
      EXPECT_FALSE(dialog.IsBusy());
      EXPECT_FALSE(LoginConnectedQueued()) << "no connection is tried";
      continue;
    }
    EXPECT_TRUE(dialog.popups.empty());
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_TRUE(LoginConnectedQueued());
    // The name is the dialog's server prefix "DX" followed by its server index 1.
    EXPECT_EQ(GetApp()->serverName, u"DX1");
    const std::optional<WirePacket> request = AcceptLogin();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->command, 2);
    EXPECT_EQ(request->body[0], 0) << "login kind 0";
    // The request starts with one byte for the login kind. The name field follows with 13 units of
    // two bytes, so it covers bytes 1 to 26, and the 33 units of the digest start at 27.
    EXPECT_EQ(SlotText(request->body, 1, 13), c.name);
    // The digest is taken over the narrow form of the password, not over its UTF-16 units, which
    // makes a difference for the Chinese password.
    EXPECT_EQ(SlotText(request->body, 27, 33), CVXMD5(ToNarrow(c.password).c_str()).HexDigest());
    // Ends this login before the next case opens its own dialog and connects again.
    GetLoginNet().Close();
  }
}

TEST_F(MainDlgTest, TheTypedBoxesTakeNoMoreThanTheirLimits) {
  TestedMainDlg& dialog = Open();
  ui::test::Type(dialog.handle(), kLoginAccountBox, u"abcdefghijklmnop");
  // The box already holds 12 characters here, so the paste must add nothing.
  ui::test::Paste(dialog.handle(), kLoginAccountBox, u"粘贴的文字");
  EXPECT_EQ(Control(kLoginAccountBox).Text(), u"abcdefghijkl");
  ui::test::Type(dialog.handle(), kLoginPasswordBox, u"123456789012345678901234");
  EXPECT_EQ(Control(kLoginPasswordBox).Text(), u"12345678901234567890");
  // Emptied first, so the paste that follows is refused because it is a paste and not because the
  // box is full.
  Control(kLoginPasswordBox).SetText(u"");
  ui::test::Paste(dialog.handle(), kLoginPasswordBox, u"pasted1234");
  EXPECT_EQ(Control(kLoginPasswordBox).Text(), u"") << "nothing is pasted into the password box";

  // An input method commits whole words; the account box still ends at 12 UTF-16 units, and never inside a
  // character that takes two of them.
  struct Case {
    std::u16string_view before;
    std::u16string_view committed;
    std::u16string_view after;
  };
  // Worked through: 8 units leave room for 4 of the 5 committed characters. With 11 units used,
  // the first character needs two and does not fit, and the shorter one behind it is not taken in
  // its place. With 10 used, that same character fills the box to exactly 12 and the next one is
  // dropped.
  const Case cases[] = {{u"", u"张三李四", u"张三李四"},
                        {u"player01", u"中文字符串", u"player01中文字符"},
                        {u"abcdefghijk", u"𠀀好", u"abcdefghijk"},
                        {u"abcdefghij", u"𠀀好", u"abcdefghij𠀀"}};
  for (const Case& c : cases) {
    Control(kLoginAccountBox).SetText(c.before);
    ui::test::Commit(dialog.handle(), kLoginAccountBox, c.committed);
    EXPECT_EQ(Control(kLoginAccountBox).Text(), c.after) << platform::WideToUtf8(c.committed);
  }
}

// The password box can hold either a stored digest or a typed password, and the dialog must tell
// them apart. Digesting the stored one again, or sending a typed one as it is, would give the
// server a value that does not match.
TEST_F(MainDlgTest, ASavedDigestIsSentUnchangedAndATypedPasswordDigestedOnce) {
  const std::u16string saved = Md5("hunter22");
  vxstore::AccountRecord record;
  record.kind0Names = {u"alice01"};
  record.savePassword = 1;
  record.loginKind = 0;
  record.userName = Slot<13>(u"alice01");
  record.passwordDigest = Slot<33>(saved);
  struct Case {
    const char* name;
    std::u16string_view typed;  // empty: the box left as the dialog filled it
    std::u16string sent;
  };
  const Case cases[] = {{"saved digest", u"", saved}, {"new password", u"newpass1", Md5("newpass1")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because a login saves the accounts and would carry its changes
    // into the next round.
    WriteAccounts(record);
    TestedMainDlg& dialog = Open();
    EXPECT_TRUE(Control(kLoginSavePasswordBox).IsChecked());
    // The digest has 32 characters although typing stops at 20: the limit holds for the user's
    // input, not for text the dialog sets itself.
    EXPECT_EQ(Control(kLoginPasswordBox).Text(), saved) << "the digest stands in the password box";
    EXPECT_EQ(Control(kLoginAccountBox).Text(), u"alice01");
    if (!c.typed.empty()) {
      // Without this the new password would be added to the digest that stands in the box.
      Control(kLoginPasswordBox).SetText(u"");
      ui::test::Type(dialog.handle(), kLoginPasswordBox, c.typed);
    }
    // Pressed directly, since TypeAndLogIn would empty the boxes and with them the saved digest
    // under test.
    ui::test::Click(dialog.handle(), kLoginButton);
    const std::optional<WirePacket> request = AcceptLogin();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(SlotText(request->body, 27, 33), c.sent);
    GetLoginNet().Close();
  }
}

// The accounts are already on disk when the request has arrived; the server's answer is not needed
// for it, and none is sent here.
TEST_F(MainDlgTest, TheDigestIsStoredOnlyWhenSavePasswordIsTicked) {
  for (const bool save : {false, true}) {
    TestedMainDlg& dialog = Open();
    // The unticked round comes first and stores savePassword 0, so in the second round the box
    // starts unticked and one click ticks it.
    if (save) ui::test::Click(dialog.handle(), kLoginSavePasswordBox);
    TypeAndLogIn(u"carol123", u"pa55word");
    ASSERT_TRUE(AcceptLogin().has_value());
    const vxstore::AccountRecord stored = ReadAccounts();
    EXPECT_EQ(stored.savePassword, save ? 1 : 0);
    EXPECT_EQ(std::u16string(stored.passwordDigest.data()), save ? Md5("pa55word") : u"") << save;
    GetLoginNet().Close();
  }
}

TEST_F(MainDlgTest, BusyDisablesTheInputsUntilTheServerAnswersAndRefusalsShowTheirText) {
  struct Case {
    std::uint8_t code;
    const char16_t* text;
  };
  // Code 5 has no text of its own: the dialog must become idle again without a popup.
  const Case cases[] = {{2, kWrongPasswordText}, {3, kBannedAccountText}, {5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    TestedMainDlg& dialog = Open();
    ExpectInputsEnabled(true);
    TypeAndLogIn(u"dave1234", u"secret");
    ASSERT_TRUE(dialog.IsBusy());
    ExpectInputsEnabled(false);
    int busy = 0;
    // The dialog writes its state through the address passed in wParam. Send returns only after
    // the message is handled, so the address of a local variable is good for it.
    ui::Send(dialog.handle(), WM_LOGIN_GET_STATE, reinterpret_cast<std::intptr_t>(&busy), 0);
    EXPECT_EQ(busy, 1);
    ASSERT_TRUE(AcceptLogin().has_value());
    ASSERT_TRUE(connection_->WritePacket(3, LoginResult(c.code)));
    // The answer's messages are all posted before the client closes the connection.
    EXPECT_TRUE(connection_->WaitForClose());
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsBusy(); }));
    // The popup can come from a later message than the one that ends busy, so the queue is emptied
    // before the popups are compared.
    ui::test::PumpUntilIdle();
    ExpectInputsEnabled(true);
    if (c.text != nullptr) {
      EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kPromptTitle, c.text}}));
    } else {
      EXPECT_TRUE(dialog.popups.empty());
    }
    EXPECT_EQ(Control(kLoginAccountBox).Text(), u"dave1234") << "a refusal other than 4 keeps the name";
  }
}

TEST_F(MainDlgTest, ResultFourForgetsTheChosenName) {
  vxstore::AccountRecord record;
  record.kind0Names = {u"alice01", u"bobby02", u"carol03"};
  record.loginKind = 0;
  WriteAccounts(record);
  TestedMainDlg& dialog = Open();
  // Picks "bobby02", the middle entry, so that removing the wrong neighbour or just the first name
  // would show.
  ui::test::Select(dialog.handle(), kLoginAccountBox, 1);
  ui::test::Type(dialog.handle(), kLoginPasswordBox, u"secret");
  ui::test::Click(dialog.handle(), kLoginButton);
  ASSERT_TRUE(AcceptLogin().has_value());
  ASSERT_TRUE(connection_->WritePacket(3, LoginResult(4)));
  EXPECT_TRUE(connection_->WaitForClose());
  ASSERT_TRUE(PumpUntil([&] { return !dialog.IsBusy(); }));
  // The name has to leave both the list on screen and the model behind it; if only one changed,
  // the next save or the next choice would bring it back.
  EXPECT_EQ(Control(kLoginAccountBox).Items(), (std::vector<std::u16string>{u"alice01", u"carol03"}));
  EXPECT_EQ(dialog.Accounts().kind0Names, (std::vector<std::u16string>{u"alice01", u"carol03"}));
  ui::test::PumpUntilIdle();
  EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kPromptTitle, kUnknownAccountText}}));

  // A typed name that the server does not know is emptied from the box.
  ui::test::Type(dialog.handle(), kLoginAccountBox, u"zed99");
  ui::test::Click(dialog.handle(), kLoginButton);
  ASSERT_TRUE(AcceptLogin().has_value());
  ASSERT_TRUE(connection_->WritePacket(3, LoginResult(4)));
  ASSERT_TRUE(PumpUntil([&] { return !dialog.IsBusy(); }));
  EXPECT_EQ(Control(kLoginAccountBox).Text(), u"");
  // Saved with the next login: the forgotten name is gone from config.db.
  TypeAndLogIn(u"alice01", u"secret");
  EXPECT_EQ(ReadAccounts().kind0Names, (std::vector<std::u16string>{u"alice01", u"carol03"}));
}

TEST_F(MainDlgTest, ASuccessfulLoginRemembersTheNameFirstAndEndsTheDialog) {
  struct Case {
    const char* name;
    std::vector<std::u16string> remembered;
    std::u16string typed;
    std::vector<std::u16string> after;
  };
  std::vector<std::u16string> twenty;
  // Makes "player10" to "player29".
  for (int i = 0; i < 20; ++i) twenty.push_back(u"player" + platform::Utf8ToWide(std::to_string(10 + i)));
  std::vector<std::u16string> newFirst{u"newcomer"};
  // The new name and the first 19 old ones make twenty again: "player10" to "player28" stay, and
  // "player29", the last, drops out.
  newFirst.insert(newFirst.end(), twenty.begin(), twenty.begin() + 19);
  const Case cases[] = {
      {"a new name goes first", {u"alice01"}, u"newcomer", {u"newcomer", u"alice01"}},
      {"a known name, any letter case, is not added",
       {u"alice01", u"bobby02"},
       u"BOBBY02",
       {u"alice01", u"bobby02"}},
      {"at most twenty names", twenty, u"newcomer", newFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxstore::AccountRecord record;
    record.kind0Names = c.remembered;
    record.loginKind = 0;
    WriteAccounts(record);
    TestedMainDlg& dialog = Open();
    // Kept by value, because the window is gone by the time it is checked.
    const ui::Handle handle = dialog.handle();
    TypeAndLogIn(c.typed, u"secret");
    ASSERT_TRUE(AcceptLogin().has_value());
    // Two entries back to back make a list of 80 bytes, one of kind 1 and one of kind 7.
    Bytes list = AddressRecord(1, 4001, u"127.0.0.1");
    const Bytes picture = AddressRecord(7, 4002, u"127.0.0.1");
    list.insert(list.end(), picture.begin(), picture.end());
    // The result comes first and the address list after it, as two separate packets on the same
    // connection.
    ASSERT_TRUE(connection_->WritePacket(3, LoginResult(1)));
    ASSERT_TRUE(connection_->WritePacket(4, list));
    ASSERT_TRUE(PumpUntil([&] { return !ui::IsWindow(handle); }));
    EXPECT_EQ(ui::QuitRequested(), kLoginQuitLoggedIn);
    EXPECT_EQ(GetApp()->loggedIn, 1);
    EXPECT_EQ(GetApp()->loginDialog.load(), ui::kNoWindow);
    // The endpoint is looked up by the kind of its entry, so kind 1 must give the port 4001 sent
    // above.
    EXPECT_EQ(GetApp()->Endpoint(1)->port, 4001);
    EXPECT_TRUE(connection_->WaitForClose()) << "the login connection is closed";
    EXPECT_EQ(ReadAccounts().kind0Names, c.after);
    // The quit and the flag are process-wide; left in place, they would let the next case pass
    // without a login.
    ui::test::ForgetQuit();
    GetApp()->loggedIn = 0;
  }
}

TEST_F(MainDlgTest, ALoginPostedWhileBusyCancelsThePendingLogin) {
  TestedMainDlg& dialog = Open();
  TypeAndLogIn(u"erin1234", u"secret");
  ASSERT_TRUE(AcceptLogin().has_value());
  ASSERT_TRUE(dialog.IsBusy());
  // Set by hand, so that the 0 expected below proves the cancel clears it.
  GetApp()->loggedIn = 1;
  // The Login button is disabled; only a posted command arrives.
  ui::test::Click(dialog.handle(), kLoginButton);
  EXPECT_TRUE(dialog.IsBusy()) << "a disabled button does nothing";
  // A posted command goes to the dialog itself and passes by the disabled button, which is how a
  // Login can arrive while the dialog is busy.
  ui::Post(dialog.handle(), ui::kWmCommand, ui::MakeCommandParam(kLoginButton, ui::kBnClicked), 0);
  ui::test::PumpUntilIdle();
  EXPECT_TRUE(connection_->WaitForClose()) << "the pending connection is closed";
  EXPECT_FALSE(dialog.IsBusy());
  ExpectInputsEnabled(true);
  EXPECT_EQ(GetApp()->loggedIn, 0);
  // And the dialog logs in again.
  ui::test::Click(dialog.handle(), kLoginButton);
  // The boxes still hold the name and password, so a single click is enough for a full new
  // request.
  EXPECT_TRUE(AcceptLogin().has_value());
}

TEST_F(MainDlgTest, AServerThatClosesBeforeItsAnswerEndsTheWaitWithTheConnectionMessage) {
  struct Case {
    const char* name;
    Bytes partial;  // written before the server closes
  };
  // In the second case the server sends the start of a result and no more; the incomplete packet
  // must be handled as a lost connection and not as an answer.
  const Case cases[] = {{"closes at once", {}},
                        {"closes in the middle of the result", {3, 0, 0, 0, 15, 1, 0, 0, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestedMainDlg& dialog = Open();
    TypeAndLogIn(u"frank123", u"secret");
    ASSERT_TRUE(AcceptLogin().has_value());
    if (!c.partial.empty()) {
      ASSERT_TRUE(connection_->Write(c.partial));
    }
    connection_->Close();
    // Waits for both, since the end of busy and the message need not arrive together.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsBusy() && !dialog.popups.empty(); }));
    ui::test::PumpUntilIdle();
    EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kPromptTitle, kLoginConnectFailedText}}));
    EXPECT_EQ(Control(kLoginPasswordBox).Text(), u"secret") << "nothing typed is lost";
  }
}

TEST_F(MainDlgTest, ARefusedConnectionShowsItsMessageAndLeavesTheDialogIdle) {
  // The server list still names this port, but nothing listens on it any more, so the connect
  // fails quickly instead of waiting.
  peer_.StopListening();
  TestedMainDlg& dialog = Open();
  TypeAndLogIn(u"grace123", u"secret");
  EXPECT_FALSE(dialog.IsBusy());
  ExpectInputsEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return !dialog.popups.empty(); }));
  EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kPromptTitle, kLoginConnectFailedText}}));
  EXPECT_FALSE(LoginConnectedQueued());
}

// A login server that takes no connection (a full accept queue: the system drops the requests) leaves the
// dialog painting and answering while the connect waits; a posted Login or the Close button gives the connect
// up, without the connection failure's message.
TEST_F(MainDlgTest, WhileTheConnectWaitsTheDialogPaintsAnswersAndCanGiveUp) {
  commlib::testing::SilentListener silent;
  // Writes the installation again with the silent listener's port; the dialogs opened below then
  // connect there and not to peer_.
  ASSERT_TRUE(login_testing::WriteInstallation(folder_.path(), silent.Port()));
  struct Case {
    const char* name;
    std::function<void(ui::Handle)> giveUp;
    bool closes;
  };
  const Case cases[] = {
      {"Login posted while busy",
       [](ui::Handle h) {
         ui::Post(h, ui::kWmCommand, ui::MakeCommandParam(kLoginButton, ui::kBnClicked), 0);
       },
       false},
      {"close button", [](ui::Handle h) { ui::test::Click(h, kLoginCloseButton); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestedMainDlg& dialog = Open();
    const ui::Handle handle = dialog.handle();
    // TypeAndLogIn cannot be used here: it pumps until the connect has returned, and this one is
    // meant to stay open.
    ui::test::Type(handle, kLoginAccountBox, u"ivan1234");
    ui::test::Type(handle, kLoginPasswordBox, u"secret");
    ui::test::Click(handle, kLoginButton);
    ASSERT_TRUE(PumpUntil([&] { return silent.ConnectWaiting(); })) << "the click returned while it waits";

    int busy = 0;
    ui::Send(handle, WM_LOGIN_GET_STATE, reinterpret_cast<std::intptr_t>(&busy), 0);
    EXPECT_EQ(busy, 1);
    ExpectInputsEnabled(false);
    EXPECT_EQ(ui::test::Pixels(handle).Pixel(300, 100), login_testing::kLoginBackground) << "it paints";
    ui::test::MouseDown(handle, {40, 300});
    EXPECT_EQ(ui::test::LastDragStart(handle), (ui::Point{40, 300})) << "it moves";
    ui::test::MouseUp(handle, {40, 300});
    // Still waiting at this point, so the painting and the dragging above happened during the
    // connect and not after it.
    EXPECT_TRUE(silent.ConnectWaiting());

    c.giveUp(handle);
    ui::test::PumpUntilIdle();
    // Giving up must end the connection attempt itself, not only the dialog's wait for it.
    EXPECT_FALSE(silent.ConnectWaiting()) << "the connect is given up";
    if (c.closes) {
      EXPECT_FALSE(ui::IsWindow(handle));
      EXPECT_EQ(ui::QuitRequested(), kLoginQuitClosed);
      ui::test::ForgetQuit();
    } else {
      EXPECT_FALSE(dialog.IsBusy());
      ExpectInputsEnabled(true);
    }
    EXPECT_TRUE(dialog.popups.empty()) << "giving up is no connection failure";
    // A connect that was given up must not be reported to the rest of the program as made.
    EXPECT_FALSE(LoginConnectedQueued());
  }
}

// An automatic login goes through the same length checks as a pressed one: without a saved digest
// the password box is empty, so it ends with the usual message and nothing is sent.
TEST_F(MainDlgTest, AutoLoginStartsByItselfOnlyWithASavedDigest) {
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved digest" : "no saved digest");
    vxstore::AccountRecord record;
    record.kind0Names = {u"henry123"};
    record.autoLogin = 1;
    record.savePassword = saved ? 1 : 0;
    record.loginKind = 0;
    record.userName = Slot<13>(u"henry123");
    if (saved) record.passwordDigest = Slot<33>(Md5("secret"));
    WriteAccounts(record);
    TestedMainDlg& dialog = Open();
    EXPECT_TRUE(Control(kLoginAutoLoginBox).IsChecked());
    // The automatic login has not been waited for by Open; pumping lets it start and run as far as
    // it can.
    ui::test::PumpUntilIdle();
    if (saved) {
      EXPECT_TRUE(dialog.IsBusy());
      const std::optional<WirePacket> request = AcceptLogin();
      ASSERT_TRUE(request.has_value());
      EXPECT_EQ(SlotText(request->body, 27, 33), Md5("secret"));
      GetLoginNet().Close();
    } else {
      EXPECT_FALSE(dialog.IsBusy());
      EXPECT_EQ(dialog.popups, (std::vector<Popup>{{kLoginFailedTitle, kBadNameOrPasswordText}}));
    }
  }
}

TEST_F(MainDlgTest, CloseEscAndTheWindowManagerEndTheProgramWithoutTheHall) {
  struct Case {
    const char* name;
    std::function<void(ui::Handle)> act;
  };
  const Case cases[] = {
      {"close button", [](ui::Handle h) { ui::test::Click(h, kLoginCloseButton); }},
      {"Esc", [](ui::Handle h) { ui::test::PressKey(h, ui::kVkEscape); }},
      {"window manager", [](ui::Handle h) { ui::test::Close(h); }},
  };
  for (const Case& c : cases) {
    TestedMainDlg& dialog = Open();
    const ui::Handle handle = dialog.handle();
    // Set by hand, so the 0 expected below shows that each way of closing clears it.
    GetApp()->loggedIn = 1;
    c.act(handle);
    // Checked without pumping: the window is already gone when the action returns.
    EXPECT_FALSE(ui::IsWindow(handle)) << c.name;
    EXPECT_EQ(ui::QuitRequested(), kLoginQuitClosed) << c.name;
    EXPECT_EQ(GetApp()->loggedIn, 0) << c.name;
    ui::test::ForgetQuit();
  }
  // Minimising is checked on a fresh dialog, because each one above has been closed.
  TestedMainDlg& dialog = Open();
  ui::test::Click(dialog.handle(), kLoginMinimiseButton);
  EXPECT_TRUE(ui::test::IsMinimised(dialog.handle()));
}

TEST_F(MainDlgTest, BrokenOrMissingFilesLeaveAUsableDialog) {
  struct Case {
    const char* name;
    std::function<void(const vxtest::TempAppFolder&)> spoil;
    bool logsIn;  // a valid login still reaches the server
  };
  // A separate lambda without a return value, as ASSERT_TRUE needs a void function to return from.
  const auto pack = [](const vxtest::TempAppFolder& f, vxtest::PackSources sources) {
    ASSERT_TRUE(vxtest::WritePack(f.path() / "login.vxp", sources));
  };
  const std::string servers = login_testing::ServerList(peer_.Port());
  // A login still works when only the skin or the stored accounts are damaged. It does not when
  // the server list cannot be read, because there is no address to connect to, nor when a folder
  // stands where config.db should be.
  const Case cases[] = {
      {"no login.vxp", [](const auto& f) { std::filesystem::remove(f.path() / "login.vxp"); }, false},
      {"login.vxp not a pack", [](const auto& f) { f.Write("login.vxp", "not a pack at all"); }, false},
      {"no Login.luac",
       [&](const auto& f) {
         pack(f, {{"server.luac", servers}});
       },
       true},
      {"Login.luac not a chunk",
       [&](const auto& f) {
         ASSERT_TRUE(vxtest::WriteStoredPack(f.path() / "login.vxp",
                                             {{"Login.luac", "\x1bLua garbage"}, {"server.luac", "x"}}));
       },
       false},
      {"server.luac raises an error",
       [&](const auto& f) {
         pack(f, {{"Login.luac", login_testing::kLoginSkin}, {"server.luac", "error('x')"}});
       },
       false},
      {"config.db cut", [](const auto& f) { f.Write("config.db", std::string(100, '\x7f')); }, true},
      {"config.db of an old size", [](const auto& f) { f.Write("config.db", std::string(58, 'q')); }, true},
      {"config.db not a store", [](const auto& f) { f.Write("config.db", std::string(4000, '\xa5')); }, true},
      {"info.db cut", [](const auto& f) { f.Write("info.db", std::string(7, '\x01')); }, true},
      {"config.db a folder",
       [](const auto& f) { std::filesystem::create_directories(f.path() / "config.db"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all takes away a file as well as a folder, so the last case's folder and the damaged
    // files of the others are cleared alike before the installation is written again.
    std::filesystem::remove_all(folder_.path() / "config.db");
    std::filesystem::remove_all(folder_.path() / "info.db");
    ASSERT_TRUE(login_testing::WriteInstallation(folder_.path(), peer_.Port()));
    c.spoil(folder_);
    TestedMainDlg& dialog = Open();
    ASSERT_TRUE(ui::IsWindow(dialog.handle()));
    EXPECT_GT(dialog.ClientSize().width, 0);
    TypeAndLogIn(u"ivan1234", u"secret");
    // Damaged files give no popup, even in the cases where the login does not go out; the dialog
    // then simply stays idle.
    EXPECT_TRUE(dialog.popups.empty());
    EXPECT_EQ(dialog.IsBusy(), c.logsIn);
    if (c.logsIn) {
      ASSERT_TRUE(AcceptLogin().has_value());
      GetLoginNet().Close();
      // Closing the connection from the test's side is followed by this state message, sent by
      // hand, to bring the dialog back to idle for the checks below.
      ui::Post(dialog.handle(), WM_LOGIN_STATE, 0, 0);
      ui::test::PumpUntilIdle();
    }
    ExpectInputsEnabled(!dialog.IsBusy());
    ui::test::Click(dialog.handle(), kLoginCloseButton);
    EXPECT_EQ(ui::QuitRequested(), kLoginQuitClosed);
    ui::test::ForgetQuit();
  }
}

TEST_F(MainDlgTest, AMessageBoxOverTheDialogKeepsWhatWasTyped) {
  TestedMainDlg& dialog = Open();
  // Shows the real message box for this test, since a popup that is only recorded would not block
  // the dialog.
  dialog.showBoxes = true;
  ui::test::Type(dialog.handle(), kLoginAccountBox, u"abc");
  ui::test::Type(dialog.handle(), kLoginPasswordBox, u"secret");
  std::u16string shown;
  // Registered before the click, because the box runs modally: the steps inside have to be carried
  // out while it is open, and the last of them closes it.
  ui::test::WhenIdle([&] {
    // The box is the newest window, owned by the dialog, which takes no input meanwhile.
    const ui::Handle box = dialog.handle() + 1;
    shown = ui::ControlRef(box, kBoxMessageText).Text();
    EXPECT_FALSE(ui::test::IsInputEnabled(dialog.handle()));
    ui::test::Click(box, kBoxOk);
  });
  ui::test::Click(dialog.handle(), kLoginButton);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(shown, kBadNameOrPasswordText);
  EXPECT_EQ(Control(kLoginAccountBox).Text(), u"abc");
  EXPECT_EQ(Control(kLoginPasswordBox).Text(), u"secret");
  EXPECT_TRUE(ui::test::IsInputEnabled(dialog.handle()));
}

TEST_F(MainDlgTest, TheRegistrationFormOpensOnceWhenItsConnectionIsUp) {
  TestedMainDlg& dialog = Open();
  int forms = 0;
  // Runs once the form has put its handle into the application object, thus from inside the form's
  // own modal loop.
  ui::test::WhenIdleAnd([] { return GetApp()->registerDialog.load() != ui::kNoWindow; },
                        [&] {
                          const ui::Handle form = GetApp()->registerDialog.load();
                          ui::test::PumpUntilIdle();  // the second message, delivered while the form runs
                          // Looks at the eight handles from the form's onwards, where a second
                          // form opened after it would be found, and leaves out the login dialog.
                          for (ui::Handle h = form; h < form + 8; ++h)
                            forms += ui::IsWindow(h) && h != dialog.handle() ? 1 : 0;
                          EXPECT_FALSE(ui::test::IsInputEnabled(dialog.handle()))
                              << "the form is modal over the dialog";
                          // Without this click the form would stay open and the PumpUntilIdle
                          // below could not come to an end.
                          ui::test::Click(form, kRegCloseButton);
                        });
  ui::Post(dialog.handle(), WM_OPEN_REGISTER, 0, 0);
  ui::Post(dialog.handle(), WM_OPEN_REGISTER, 0, 0);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(GetApp()->registerDialog.load(), ui::kNoWindow);
  EXPECT_TRUE(ui::test::IsInputEnabled(dialog.handle()));
}

TEST_F(MainDlgTest, ANewRegistrationFillsTheInputsAndClosesTheForm) {
  TestedMainDlg& dialog = Open();
  GetApp()->regUserName = Slot<13>(u"newbie01");
  GetApp()->regPassword = Slot<33>(u"fresh-pass");
  ui::test::Type(dialog.handle(), kLoginAccountBox, u"someone");
  // Destroyed at the end of the test body, before TearDown clears the handle stored below.
  RecordingForm form;
  ASSERT_TRUE(form.Create({u"form", {10, 10}, {}}));
  // The dialog finds the form to close through this handle.
  GetApp()->registerDialog = form.handle();
  ui::Post(dialog.handle(), WM_REGISTER_FILLED, 0, 0);
  ui::test::PumpUntilIdle();
  // The new name is put at the top of the list and selected, replacing the "someone" typed before.
  EXPECT_EQ(Control(kLoginAccountBox).ItemText(0), u"newbie01");
  EXPECT_EQ(Control(kLoginAccountBox).Selection(), 0);
  EXPECT_EQ(Control(kLoginAccountBox).Text(), u"newbie01");
  EXPECT_EQ(Control(kLoginPasswordBox).Text(), u"fresh-pass");
  EXPECT_EQ(form.closes, 1);
  // The next Login digests that password as a new one.
  ui::test::Click(dialog.handle(), kLoginButton);
  const std::optional<WirePacket> request = AcceptLogin();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(SlotText(request->body, 1, 13), u"newbie01");
  // The password was filled in by the dialog and not typed, yet it is plain text, so it must be
  // digested and not mistaken for a saved digest.
  EXPECT_EQ(SlotText(request->body, 27, 33), Md5("fresh-pass"));
}

}  // namespace
