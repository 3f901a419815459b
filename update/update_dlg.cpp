// The updater's window: set-up, drawing, keys, the cancel sequence and the hand-off.
#include "update/update_dlg.h"

#include <unistd.h>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "update/button_faces.h"
#include "update/self_update.h"
#include "update/update_app.h"
#include "update/update_log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 286;
constexpr ui::Rect kBannerRect = ui::Rect::FromSize(21, 47, 510, 127);
constexpr int kTextWidth = 220;
constexpr int kTextHeight = 13;
// A 13-pixel face through pango reaches below 13 pixels with its descenders (g, p): the texts are clipped a
// little lower than their height so that they show whole.
constexpr int kTextClipHeight = 17;
constexpr ui::Point kBarAt{25, 225};
// At 100 percent the bar is 500 pixels wide and ends at x 525, the right edge of kStatusBand; a
// longer one would leave the area that InvalidateStatusBand repaints.
constexpr int kBarPixelsPerPercent = 5;

// The about box (dialog 1008).
class CAboutDlg : public ui::Dialog {
 public:
  static const ui::DialogTemplate& Layout() {
    static const ui::DialogTemplate layout{
        u"关于",
        {260, 110},
        {
            {1100, ui::ControlKind::StaticText, u"游戏平台更新程序", {64, 16, 250, 34}, 0},
            {1101, ui::ControlKind::StaticText, u"保持游戏平台为最新版本", {64, 40, 250, 58}, 0},
            {ui::kIdOk, ui::ControlKind::PushButton, u"确定", {180, 72, 244, 98}, ui::kStyleDefault},
        },
        true};
    return layout;
  }

 protected:
  void OnCommand(int id, int code) override {
    if (id == ui::kIdOk || id == ui::kIdCancel) return EndDialog(id);
    ui::Dialog::OnCommand(id, code);
  }
  void OnPaint(ui::Canvas& canvas) override {
    canvas.FillRect({0, 0, 260, 110}, {240, 240, 240});
    const std::shared_ptr<ui::Image> icon = update::UpdaterIcon();
    canvas.DrawImage(*icon, ui::Rect::FromSize(20, 18, icon->width(), icon->height()));
  }
};

// Ini values and the run's texts are ANSI, the window kit takes UTF-16: they pass through here
// before they are drawn or opened.
std::u16string Wide(std::string_view ansi) {
  return platform::AnsiToWide(ansi);
}

}  // namespace

CUpdateDlg::CUpdateDlg(CUpdateApp& app, update::HttpKernelApi kernel, std::string modeArg,
                       std::string gameName, UpdaterSettings settings)
    : app_(app), kernel_(kernel), settings_(std::move(settings)) {
  state_.modeArg = std::move(modeArg);
  state_.gameName = std::move(gameName);
  // An opener given by the caller is kept. The default ignores an empty address without logging
  // it.
  if (!settings_.openPage) {
    settings_.openPage = [](const std::string& page) {
      // local.ini may have come from the update server: its page is opened in the browser, never started.
      if (!page.empty() && !platform::OpenWebPage(Wide(page)))
        update::Log("the download page was not opened (no web address, or no browser): " +
                    platform::AnsiToUtf8(page));
    };
  }
}

CUpdateDlg::~CUpdateDlg() {
  // Covers a window that never reached OnDestroy; after OnDestroy it does nothing, as EndTask
  // returns once task_ is 0.
  EndTask();
}

const ui::DialogTemplate& CUpdateDlg::Layout() {
  static const ui::DialogTemplate layout{
      u"游戏平台-更新",
      {kWidth, kHeight},
      {
          {kCloseButton, ui::ControlKind::PushButton, u"Close", ui::Rect::FromSize(499, 4, 46, 20), 0},
          {kMinButton, ui::ControlKind::PushButton, u"Min", ui::Rect::FromSize(462, 4, 38, 20), 0},
          {kBanner, ui::ControlKind::WebBanner, u"", kBannerRect, 0},
      },
      false};
  return layout;
}

int CUpdateDlg::Run() {
  return RunModal(Layout());
}

fs::path CUpdateDlg::Folder() const {
  return platform::AppFolderPath();
}

bool CUpdateDlg::OnInitDialog() {
  background_ = ui::Image::LoadBmp(platform::Resolve("res\\Image\\img_updatebk.bmp"));
  bar_ = ui::Image::LoadBmp(platform::Resolve("res\\Image\\Loading.bmp"));
  Control(kMinButton).SetBitmap(update::MinButtonFaces(), update::kMinFaceWidth, {0, 2, 1, 3});
  Control(kMinButton).Move(ui::Rect::FromSize(462, 4, update::kMinFaceWidth, update::kFaceHeight));
  Control(kCloseButton).SetBitmap(update::CloseButtonFaces(), update::kCloseFaceWidth, {0, 2, 1, 3});
  Control(kCloseButton).Move(ui::Rect::FromSize(499, 4, update::kCloseFaceWidth, update::kFaceHeight));
  const fs::path local = Folder() / "local.ini";
  Control(kBanner).Navigate(Wide(platform::ProfileReadString(local, "URL", "Http", "", 200)));
  Control(kBanner).Move(kBannerRect);
  SetIcon(update::UpdaterIcon());
  SetTitle(u"游戏平台-更新");
  Resize({kWidth, kHeight});
  CentreOnWorkArea();
  SetDragByBackground(true);
  state_.serverAddress =
      platform::ProfileReadString(Folder() / "update.ini", "ServerDX", "Address0", "", 200);
  // Posted, not called: StartRun then runs from the message loop, after this set-up has returned.
  ui::Post(handle(), ui::kWmCommand, ui::MakeCommandParam(kStartCommand, 0), 0);
  return true;
}

void CUpdateDlg::OnCommand(int id, int code) {
  switch (id) {
    case kStartCommand:
      return StartRun();
    case kMinButton:
      return Minimise();
    case kCloseButton:
      // Ends the window without OnCancel: no question, no download page, no hall.
      return EndDialog(ui::kIdOk);
    case ui::kIdOk:
      return;  // Enter does nothing
    case ui::kIdCancel:
      return OnCancel();
    case kAboutCommand:
      return ShowAbout();
    default:
      ui::Dialog::OnCommand(id, code);
  }
}

std::intptr_t CUpdateDlg::OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  if (message == kDownloadErrorMessage) {
    // OnKernelError posts this from a library thread, with the code in wParam and the task in
    // lParam; handling it here keeps state_ to the window's thread.
    OnDownloadError(static_cast<HTTP_TASK>(lParam), static_cast<int>(wParam));
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

void CUpdateDlg::OnTimer(int id) {
  if (id == kPollTimer) OnPollTimer();
}

bool CUpdateDlg::OnKeyDown(int virtualKey, int /*controlId*/) {
  // A window without a frame has no system menu: its one extra item, the about box, is on F1.
  if (virtualKey == kVkF1) {
    ShowAbout();
    return true;
  }
  // Only a mark: the cancel command that follows reaches OnCancel, which asks its question if the
  // mark is set and so tells Esc from a close request.
  if (virtualKey == ui::kVkEscape) state_.escPressed = true;
  return false;  // the kit turns Esc into the cancel command
}

void CUpdateDlg::OnClose() {
  ui::Dialog::OnClose();
  // OnPaint tests both pictures before use, so a paint that still arrives draws without them.
  background_.reset();
  bar_.reset();
}

void CUpdateDlg::OnDestroy() {
  // EndTask also clears the task that the error callback compares with, so a report that arrives
  // later is not posted to this window.
  EndTask();
}

void CUpdateDlg::ShowAbout() {
  CAboutDlg about;
  about.RunModal(CAboutDlg::Layout(), handle());
}

void CUpdateDlg::InvalidateStatusBand() {
  Invalidate(kStatusBand);
}

void CUpdateDlg::PostCancel() {
  // Set before the command is handled, so that OnCancel neither asks nor opens the download page.
  // Posting lets the calling step return before the window ends.
  state_.finished = true;
  ui::Post(handle(), ui::kWmCommand, ui::MakeCommandParam(ui::kIdCancel, 0), 0);
}

void CUpdateDlg::OpenDownloadPage() {
  settings_.openPage(platform::ProfileReadString(Folder() / "local.ini", "URL", "down", "", 200));
}

void CUpdateDlg::OnCancel() {
  if (state_.escPressed) {
    // Cleared before the question: after a No the run goes on, and a later close request must not
    // ask because of the old key press.
    state_.escPressed = false;
    if (!state_.finished && ui::MessageBox(handle(), u"是否取消更新?", u"用户取消",
                                           ui::kMbYesNo | ui::kMbIconQuestion) != ui::kIdYes) {
      return;
    }
  }
  // taskStatus is what the last poll saw. Only 1 opens the page here; a download waiting to retry
  // (2) or given up (4) does not.
  if (state_.taskStatus == 1 && !state_.finished) OpenDownloadPage();
  EndTask();
  EndDialog(ui::kIdCancel);
  // BeginSelfUpdate clears modeArg before it posts the cancel, so a self-update ends the window
  // without starting the hall.
  if (state_.modeArg == "-a") HandOff();
}

void CUpdateDlg::HandOff() {
  update::StartHall(Folder());
  // A second cancel command no longer finds "-a" and cannot start the hall twice.
  state_.modeArg.clear();
}

void CUpdateDlg::OnPaint(ui::Canvas& screen) {
  // Everything goes to an off-screen picture first and reaches the screen in one copy.
  ui::Surface frame(kWidth, kHeight);
  frame.Fill(ui::kWhite);
  ui::Canvas canvas(frame);
  if (background_) {
    canvas.DrawImage(*background_, ui::Rect::FromSize(0, 0, background_->width(), background_->height()));
  }
  const ui::TextStyle style{u"宋体", kTextHeight, ui::kBlack, ui::TextAlign::Left};
  auto text = [&](int x, std::u16string_view value) {
    canvas.DrawText(value, ui::Rect::FromSize(x, 205, kTextWidth, kTextClipHeight), style);
  };
  text(40, Wide(state_.statusText));
  if (!platform::AnsiEqualsNoCase(state_.relPath, "ver.lua") &&
      !platform::AnsiEqualsNoCase(state_.relPath, "verser.ini")) {
    text(120, Wide(state_.relPath));
  }
  // No figures show before the first bytes arrive, and a total of 0 must not reach the division
  // below.
  if (state_.haveBytes > 0 && state_.totalBytes != 0) {
    // Multiplying first keeps the fraction: 500 of 1000 bytes gives 50, where 500 / 1000 would
    // give 0. The size then reads "0k", as 1000 / 1024 rounds down, and the bar is 250 pixels
    // wide.
    const std::int64_t percent = state_.haveBytes * 100 / state_.totalBytes;
    text(350, Wide(std::to_string(state_.totalBytes / 1024) + "k"));
    text(400, Wide(std::to_string(percent) + "%"));
    text(450, Wide(state_.rateText + "/kbps"));
    if (bar_) {
      canvas.DrawImage(
          *bar_, ui::Rect::FromSize(kBarAt.x, kBarAt.y, static_cast<int>(percent) * kBarPixelsPerPercent,
                                    bar_->height()));
    }
  }
  screen.DrawSurface(frame, {0, 0});
}
