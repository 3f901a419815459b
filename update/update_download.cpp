// One download at a time through the download library, polled every two seconds; error reports (an error
// the library retries counts only once it gives the download up); the start of a self-update; programs
// checked before they are installed.
#include <atomic>
#include <system_error>
#include <utility>

#include "platform/paths.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "update/self_update.h"
#include "update/update_app.h"
#include "update/update_dlg.h"
#include "update/update_log.h"

namespace fs = std::filesystem;

namespace {

// The error callback runs on a thread of the library: it reads these two and posts, nothing else.
std::atomic<HTTP_TASK> currentTask{0};
std::atomic<ui::Handle> mainWindow{ui::kNoWindow};

void OnKernelError(HTTP_TASK task, int code, const char* /*message*/) {
  if (task != 0 && task == currentTask.load()) {
    ui::Post(mainWindow.load(), CUpdateDlg::kDownloadErrorMessage, code, static_cast<std::intptr_t>(task));
  }
}

// The errors after which the library tries again: whether they were faults the user should hear of is
// known only once the download completes (they were not) or is given up (they were).
bool IsRetriedError(int code) {
  return code == HTTP_ERROR_NETWORK || code == HTTP_ERROR_SERVER || code == HTTP_ERROR_TOO_LONG;
}

std::string Text(const char* utf8) {
  return platform::Utf8ToAnsi(utf8);
}

}  // namespace

void CUpdateDlg::StartDownload(const std::string& url, const std::string& localPath) {
  KillTimer(kPollTimer);
  EndTask();
  // A program goes to a name of its own first and replaces the old one only once its signature holds.
  const bool program = state_.phase == Phase::Files && update::IsProgramName(state_.relPath);
  downloadTarget_ = program ? localPath + ".new" : localPath;
  task_ = kernel_.open();
  if (task_ == 0) {
    update::Log("no download task can be opened");
    return;
  }
  mainWindow.store(handle());
  currentTask.store(task_);
  kernel_.init(task_, url.c_str(), downloadTarget_.c_str(), settings_.downloadOptions.c_str(), "");
  kernel_.setErrorCallback(task_, &OnKernelError);
  if (kernel_.execute(task_)) {
    SetTimer(kPollTimer, settings_.pollMs);
  } else {
    update::Log("the download of " + url + " cannot be started");
    EndTask();
  }
}

void CUpdateDlg::EndTask() {
  state_.heldErrors = 0;
  if (task_ == 0) return;
  currentTask.store(0);
  kernel_.release(task_);
  kernel_.close(task_);
  task_ = 0;
}

void CUpdateDlg::OnPollTimer() {
  if (task_ == 0) return;
  state_.totalBytes = kernel_.totalSize(task_);
  state_.haveBytes = kernel_.haveSize(task_);
  state_.taskStatus = kernel_.status(task_);
  kernel_.timeLeft(task_);
  kernel_.timeRun(task_);
  const double rate = kernel_.rate(task_);
  state_.rateText = std::to_string(static_cast<std::int64_t>(rate) / 1024);
  switch (state_.taskStatus) {
    case 0:
      state_.statusText = Text(state_.taskName == "ver" ? "获取信息..." : "更新文件...");
      break;
    case 1:
      if (state_.taskName != "ver") state_.statusText = Text("更新文件...");
      break;
    case 3:
      EndTask();
      OnDownloadDone();
      break;
    case 4:
      // The library gave up: its retried errors were faults after all. The run waits here until the user
      // cancels; the status line says so.
      CountErrorReports(std::exchange(state_.heldErrors, 0));
      state_.statusText = Text("下载失败：") + state_.relPath;
      break;
    default:
      break;
  }
  InvalidateStatusBand();
}

void CUpdateDlg::OnDownloadError(HTTP_TASK task, int code) {
  if (task == 0 || task != task_) return;  // a download that completed since: its retries recovered
  if (IsRetriedError(code)) {
    ++state_.heldErrors;
    return;
  }
  CountErrorReports(std::exchange(state_.heldErrors, 0) + 1);
}

void CUpdateDlg::CountErrorReports(int reports) {
  for (; reports > 0; --reports) {
    if (++state_.errorCount != 3) continue;
    OpenDownloadPage();
    ui::MessageBox(ui::kNoWindow, u"下载失败，请从网站下载或重新尝试！", u"确定", ui::kMbOk);
  }
}

bool CUpdateDlg::InstallProgram() {
  if (downloadTarget_ == state_.localPath) return true;
  std::error_code error;
  const std::string_view key = settings_.publicKeyHex.empty()
                                   ? std::string_view(vx::settings::kPublisherKeyHex)
                                   : std::string_view(settings_.publicKeyHex);
  if (!platform::VerifyPublisherSignature(downloadTarget_, key)) {
    fs::remove(downloadTarget_, error);
    state_.statusText = Text("签名无效，未安装：") + state_.relPath;
    update::Log("not signed by the publisher, not installed: " + platform::AnsiToUtf8(state_.relPath));
    return false;
  }
  fs::permissions(downloadTarget_,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  fs::rename(downloadTarget_, state_.localPath, error);
  if (error) {
    update::Log("cannot install " + state_.localPath + ": " + error.message());
    fs::remove(downloadTarget_, error);
    return false;
  }
  return true;
}

void CUpdateDlg::BeginSelfUpdate() {
  app_.selfUpdatePending = state_.localPath;
  state_.modeArg.clear();
  PostCancel();
}
