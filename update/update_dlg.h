// The updater's window and the run it drives. The window (550x286, borderless) shows a web banner, a status
// line, the size, percent and rate of the current download and a bar; its state is the state of the run.
//
//   StartRun --hall mode--> ver.lua --> verser.ini --> changed files (in verser.ini's order) --+
//       |                                                  | update1.exe among them            |
//       |                                                  v                                   v
//       |                                    BeginSelfUpdate (window ends)      the eight hall packs
//       +--game mode--> the game's four packs ------------------------------------------------+--> finished:
//                                                                                the window ends, the hall
//   Each download: StartDownload -> poll every 2 s -> status 3 -> OnDownloadDone -> the next step at once.
//   Cancel (Esc asks first, a close request does not): opens the download page if a download was running,
//   ends the window and, in hall mode, starts the hall.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/dialog.h"
#include "update/http_kernel_api.h"
#include "update/version_files.h"

class CUpdateApp;

// What tests change: the poll period, the download library's options, the publisher key that programs must
// be signed with, and how a web page is opened.
struct UpdaterSettings {
  int pollMs = 2000;
  std::string downloadOptions;
  std::string publicKeyHex;
  std::function<void(const std::string&)> openPage;  // default: the desktop's browser
};

class CUpdateDlg : public ui::Dialog {
 public:
  enum class Phase { Files, Packs };
  static constexpr std::uint32_t kDownloadErrorMessage = ui::kWmUser + 100;
  static constexpr int kStartCommand = 32776;
  static constexpr int kMinButton = 1001;
  static constexpr int kCloseButton = 1002;
  static constexpr int kBanner = 1006;
  static constexpr int kAboutCommand = 16;
  static constexpr int kPollTimer = 2;
  static constexpr int kVkF1 = 0x70;
  static constexpr ui::Rect kStatusBand{0, 205, 525, 250};

  // The run's state (the fields other parts of the run read and write).
  struct State {
    bool escPressed = false;
    bool finished = false;
    std::string modeArg;   // "-a" in hall mode; in game mode the game identifier's second part
    std::string gameName;  // the game identifier's first part; empty in hall mode
    std::string serverAddress;
    std::string hallPackList;
    std::string gamePackList;
    std::string changedFiles;
    int changedCount = 0;
    int fileIndex = 0;
    Phase phase = Phase::Packs;
    bool selfUpdate = false;
    std::string taskName;
    std::string relPath;
    std::string localPath;
    std::string versionToRecord;
    std::string statusText;
    std::string rateText;
    int taskStatus = 0;
    std::int64_t totalBytes = 0;
    std::int64_t haveBytes = 0;
    int errorCount = 0;
    // The current download's errors that the library retries: error reports only once it gives up on it.
    int heldErrors = 0;
  };

  CUpdateDlg(CUpdateApp& app, update::HttpKernelApi kernel, std::string modeArg, std::string gameName,
             UpdaterSettings settings = {});
  ~CUpdateDlg() override;

  // Runs the window modally until it ends.
  int Run();
  const State& state() const { return state_; }
  static const ui::DialogTemplate& Layout();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
  void OnPaint(ui::Canvas& canvas) override;
  void OnTimer(int id) override;
  void OnClose() override;
  bool OnKeyDown(int virtualKey, int controlId) override;
  void OnDestroy() override;

 private:
  // The window (update_dlg.cpp).
  void OnCancel();
  void ShowAbout();
  void InvalidateStatusBand();
  void PostCancel();
  void OpenDownloadPage();
  void HandOff();

  // The run: version files and packs (update_run.cpp).
  void StartRun();
  void FetchFile(const update::Download& download, const std::string& version);
  void OnDownloadDone();
  void CompareFileVersions();
  void NextChangedFile();
  void NextFile();  // after a changed file: the next one, the self-update or the packs
  bool ResolvesInside(const std::string& relPath) const;
  void NextHallPack();
  void NextGamePack();
  void CheckPack(const update::Download& download);
  void NextPack();
  void RecordFile();
  void RecordPack();
  void Refuse(const std::string& name);
  void CreateFolders(const std::string& relativePath);

  // The download (update_download.cpp).
  void StartDownload(const std::string& url, const std::string& localPath);
  void OnPollTimer();
  // An error the library met on `task` (its code is one of HTTP_ERROR_*).
  void OnDownloadError(HTTP_TASK task, int code);
  // Adds `reports` to the run's error reports; the third opens the download page and tells the user.
  void CountErrorReports(int reports);
  void EndTask();
  void BeginSelfUpdate();
  bool InstallProgram();

  std::filesystem::path Folder() const;
  std::filesystem::path FilePath(const std::string& relPath) const;

  CUpdateApp& app_;
  update::HttpKernelApi kernel_;
  UpdaterSettings settings_;
  State state_;
  HTTP_TASK task_ = 0;
  std::string downloadTarget_;  // where the current task writes (a program goes to a staging name first)
  std::shared_ptr<ui::Image> background_;
  std::shared_ptr<ui::Image> bar_;
};
