// The run: which files and packs are fetched, in which order, and how each is recorded once complete.
#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "update/update_dlg.h"
#include "update/update_log.h"

namespace fs = std::filesystem;
using update::Download;

namespace {

// Status texts (ANSI, as the window draws them).
std::string Updating() {
  return platform::Utf8ToAnsi("更新文件...");
}
std::string FetchingInfo() {
  return platform::Utf8ToAnsi("获取信息...");
}
std::string Refused() {
  return platform::Utf8ToAnsi("拒绝不安全的文件名：");
}
std::string NotRecorded() {
  return platform::Utf8ToAnsi("无法记录版本：");
}
constexpr int kRecordTries = 5;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Names come in ANSI with their Windows suffix: NativeFileName works on that form, and its result
// becomes UTF-8 for ResolveFrom. So tool.exe ends up as the file tool.
fs::path CUpdateDlg::FilePath(const std::string& relPath) const {
  return platform::ResolveFrom(Folder(), platform::AnsiToUtf8(platform::NativeFileName(relPath)));
}

// A run is a chain, not a loop: each step starts one download and returns, and OnDownloadDone
// picks the next step. With -a the chain begins at the version list; otherwise the packs are
// compared at once against the ver.lua already in the folder.
void CUpdateDlg::StartRun() {
  if (platform::AnsiEqualsNoCase(state_.modeArg, "-a")) {
    state_.statusText = FetchingInfo();
    FetchFile(update::VersionListDownload(), "");
    InvalidateStatusBand();
  } else {
    state_.gamePackList = update::kGamePacks;
    NextGamePack();
  }
}

void CUpdateDlg::Refuse(const std::string& name) {
  state_.statusText = Refused() + name;
  update::Log("refused a name that would leave the program folder: " + platform::AnsiToUtf8(name));
  InvalidateStatusBand();
}

void CUpdateDlg::CreateFolders(const std::string& relativePath) {
  // Split as UTF-8 text: in GBK the byte of '\' is also the second byte of some characters.
  const std::string utf8 = platform::AnsiToUtf8(relativePath);
  fs::path folder = Folder();
  std::size_t start = 0;
  for (std::size_t slash = utf8.find('\\'); slash != std::string::npos; slash = utf8.find('\\', start)) {
    const std::string component = utf8.substr(start, slash - start);
    // start moves on before the empty check; otherwise a doubled backslash would be found again
    // for ever.
    start = slash + 1;
    if (component.empty()) continue;
    fs::path next = platform::ResolveFrom(folder, component + "/");
    std::error_code error;
    if (!fs::is_directory(next, error)) {
      fs::create_directory(next, error);
      // A program may stand where the folder goes ("Update" and "Update\"): the folder takes the lower case.
      if (!fs::is_directory(next, error)) {
        std::string lower = component;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        next = folder / lower;
        fs::create_directory(next, error);
      }
    }
    folder = next;
  }
}

// Fills the state that OnDownloadDone and the Record methods read later, so this must be done
// before StartDownload. The two version lists need no folder and leave versionToRecord untouched.
void CUpdateDlg::FetchFile(const Download& download, const std::string& version) {
  state_.taskName = download.taskName;
  const bool versionList = download.taskName == "ver" || download.taskName == "verser";
  if (!versionList) {
    CreateFolders(state_.phase == Phase::Files ? download.file : download.folder);
    state_.versionToRecord = version;
  }
  state_.relPath = download.relPath();
  // Resolved after CreateFolders, which may have settled for a lower-case folder: with a program
  // called Update in place, Update\Update.exe goes to update/Update.
  state_.localPath = FilePath(state_.relPath).string();
  StartDownload(update::DownloadUrl(state_.serverAddress, download), state_.localPath);
}

// Queues the differing keys as one comma-separated string and counts them. NextChangedFile takes
// from the string while NextFile goes by the count, so both must grow together. Refused keys are
// reported but enter neither.
void CUpdateDlg::CompareFileVersions() {
  const fs::path vercli = Folder() / "vercli.ini";
  const update::ChangedFiles changed = update::FindChangedFiles(
      ReadText(Folder() / "verser.ini"),
      [&](const std::string& key) { return platform::ProfileReadString(vercli, "vers", key, "", 200); });
  for (const std::string& key : changed.refused) Refuse(key);
  for (const std::string& key : changed.keys) {
    state_.changedFiles += key + ",";
    ++state_.changedCount;
  }
}

void CUpdateDlg::NextChangedFile() {
  const std::string key = update::TakeFirstEntry(state_.changedFiles);
  if (!ResolvesInside(key)) {
    Refuse(key);
    return NextFile();
  }
  const std::string version = platform::ProfileReadString(Folder() / "verser.ini", "vers", key, "", 200);
  FetchFile(update::FileDownload(key), version);
}

// fileIndex counts from 1 and stands for the file in progress: with three changed files it goes 1,
// 2, 3, and the test 3 < 3 then ends the phase. A new updater is acted on after the last file and
// takes precedence over the packs.
void CUpdateDlg::NextFile() {
  if (state_.fileIndex < state_.changedCount) {
    ++state_.fileIndex;
    return NextChangedFile();
  }
  if (state_.selfUpdate) return BeginSelfUpdate();
  state_.phase = Phase::Packs;
  NextHallPack();
}

bool CUpdateDlg::ResolvesInside(const std::string& relPath) const {
  // The name is safe as text (checked when the list was read); a link inside the folder may still lead out,
  // and a name of the folder itself ("." or ".exe", which maps to nothing) would put the part file beside it.
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(Folder(), error);
  const fs::path resolved = fs::weakly_canonical(FilePath(relPath), error);
  if (error) return false;
  const auto [end, below] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
  return end == folder.end() && below != resolved.end();
}

// An empty list means that the hall packs have not begun, so it is filled here. NextPack must
// therefore call this only while entries remain, or the round would start anew for ever.
void CUpdateDlg::NextHallPack() {
  if (state_.hallPackList.empty()) state_.hallPackList = update::kHallPacks;
  CheckPack(update::HallPackDownload(update::TakeFirstEntry(state_.hallPackList)));
}

void CUpdateDlg::NextGamePack() {
  CheckPack(
      update::GamePackDownload(state_.gameName, state_.modeArg, update::TakeFirstEntry(state_.gamePackList)));
}

void CUpdateDlg::CheckPack(const Download& download) {
  if (!update::SafeRelativeName(download.relPath()) || !ResolvesInside(download.relPath())) {
    Refuse(download.relPath());
    return NextPack();
  }
  const std::string client =
      platform::ProfileReadString(FilePath(download.folder + "game.ini"), "VERSION", "version", "", 200);
  const std::string server =
      platform::ProfileReadString(Folder() / "ver.lua", "vers", download.taskName, "", 200);
  // 1 means that the server has the newer version: 1.0.0 here against 1.0.1 there is fetched,
  // against 0.9.0 it is not. A pack without a version on either side is fetched too.
  if (update::CompareVersions(client, server) == 1) return FetchFile(download, server);
  NextPack();
}

void CUpdateDlg::NextPack() {
  if (!state_.hallPackList.empty()) return NextHallPack();
  if (state_.gamePackList.empty()) return PostCancel();
  NextGamePack();
}

void CUpdateDlg::OnDownloadDone() {
  if (state_.taskName == "ver") return FetchFile(update::FileListDownload(), "");
  if (state_.taskName == "verser") {
    state_.statusText = Updating();
    state_.hallPackList.clear();
    CompareFileVersions();
    if (state_.changedFiles.empty()) return NextHallPack();
    state_.fileIndex = 1;
    state_.phase = Phase::Files;
    return NextChangedFile();
  }
  state_.statusText = Updating();
  if (state_.phase == Phase::Files) {
    RecordFile();
    return NextFile();
  }
  RecordPack();
  NextPack();
}

void CUpdateDlg::RecordFile() {
  // A program that was not installed gets no entry in vercli.ini, so the next run finds it
  // different and fetches it again.
  if (!InstallProgram()) return;
  if (platform::AnsiEqualsNoCase(state_.relPath, "update1.exe")) state_.selfUpdate = true;
  if (!platform::ProfileWriteString(Folder() / "vercli.ini", "vers", state_.relPath,
                                    state_.versionToRecord)) {
    state_.statusText = NotRecorded() + state_.relPath;
    update::Log("vercli.ini cannot be written for " + platform::AnsiToUtf8(state_.relPath));
  }
}

void CUpdateDlg::RecordPack() {
  const fs::path pack(state_.localPath);
  const fs::path folder = pack.parent_path();
  // The fresh pack replaced its old file when it was complete; other packs of the folder go only now, so an
  // interrupted download never leaves the folder without one.
  std::error_code error;
  for (const char* name : update::kPackFiles) {
    const fs::path other = platform::ResolveFrom(folder, name);
    if (other.filename() != pack.filename()) fs::remove(other, error);
  }
  const fs::path gameIni = platform::ResolveFrom(folder, "game.ini");
  // Both values must be written within one try. Each failed try sleeps a second on this thread, so
  // giving up takes about five seconds.
  for (int attempt = 0; attempt < kRecordTries; ++attempt) {
    if (platform::ProfileWriteString(gameIni, "VERSION", "version", state_.versionToRecord) &&
        platform::ProfileWriteString(gameIni, "VERSION", "game", state_.taskName)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Not recorded: the pack is fetched again by the next run.
  state_.statusText = NotRecorded() + state_.relPath;
  update::Log("game.ini cannot be written in " + folder.string());
}
