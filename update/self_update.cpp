/*
 * Carries out the file moves of a self-update and starts the hall. ReplaceSelf runs in the old
 * updater and ends by spawning the new one; FinishSelfReplace runs in that new process and takes
 * over the old name. The two share nothing but the file names in the program folder, and each
 * polls with the rounds and wait of its ReplaceTiming. The file operations take an error_code, so
 * a file that is missing or cannot be moved does not throw.
 */
#include "update/self_update.h"

#include <system_error>
#include <thread>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "update/update_log.h"
#include "update/version_files.h"

namespace fs = std::filesystem;

namespace update {

namespace {

// Found whatever its case, as the hall finds the updater it starts and the updater its library.
fs::path InFolder(const fs::path& folder, std::string_view windowsName) {
  return platform::ResolveFrom(folder, platform::NativeFileName(windowsName));
}

// A path that is missing or cannot be examined counts as no file.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

bool IsProgramName(std::string_view windowsName) {
  return platform::EndsWithNoCase(windowsName, ".exe") || platform::EndsWithNoCase(windowsName, ".dll");
}

bool ReplaceSelf(const fs::path& folder, std::string_view publicKeyHex, ReplaceTiming timing) {
  const fs::path newUpdater = InFolder(folder, "update1.exe");
  const fs::path newLibrary = InFolder(folder, "HttpKernel1.dll");
  const fs::path library = InFolder(folder, "HttpKernel.dll");
  const fs::path oldLibrary = InFolder(folder, "~HttpKernel.dll");
  std::error_code error;
  // Both files are checked before anything is renamed, so a refusal leaves the installed library
  // untouched. One bad file condemns the pair: an unsigned library also takes a properly signed
  // updater with it.
  if (!platform::VerifyPublisherSignature(newUpdater, publicKeyHex) ||
      !platform::VerifyPublisherSignature(newLibrary, publicKeyHex)) {
    Log("the new updater or its library is missing or not signed by the publisher: both deleted");
    fs::remove(newUpdater, error);
    fs::remove(newLibrary, error);
    return false;
  }
  // Moving the old library aside, not overwriting it, leaves a file that can be renamed back if
  // the new one cannot take its place.
  fs::rename(library, oldLibrary, error);
  fs::rename(newLibrary, library, error);
  if (error) {
    Log("the new download library cannot be put in place: " + error.message());
    fs::rename(oldLibrary, library, error);
    return false;
  }
  // A downloaded file need not have the execute permission, and without it the new updater could
  // not be started.
  fs::permissions(newUpdater,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  // With the default timing this looks up to 20 times, one second apart, and goes on as soon as
  // both files are there.
  for (int round = 0; round < timing.rounds; ++round) {
    if (IsFile(newUpdater) && IsFile(library)) return platform::Spawn(newUpdater, {"-a"});
    std::this_thread::sleep_for(timing.wait);
  }
  Log("the new updater did not appear");
  return false;
}

bool FinishSelfReplace(const fs::path& folder, const fs::path& runningFile, ReplaceTiming timing) {
  const fs::path updater = InFolder(folder, "Update.exe");
  // The name check keeps an ordinary run from deleting its own file: only a process started from
  // update1 gets past it, and only when there is an old updater to replace.
  if (!platform::AnsiEqualsNoCase(runningFile.filename().string(), platform::NativeFileName("update1.exe")) ||
      !IsFile(updater)) {
    return false;
  }
  std::error_code error;
  for (int round = 0; round < timing.rounds; ++round) {
    fs::remove(updater, error);
    fs::remove(InFolder(folder, "HttpKernel1.dll"), error);
    fs::remove(InFolder(folder, "~HttpKernel.dll"), error);
    // What counts is that the old name is gone, not what the removals reported, so a leftover
    // library that cannot be deleted does not hold up the renaming. The running process is not
    // disturbed by it, since on Linux it holds the file and not the name.
    if (!IsFile(updater)) {
      fs::rename(runningFile, updater, error);
      return !error;
    }
    std::this_thread::sleep_for(timing.wait);
  }
  Log("the old updater cannot be deleted; this run goes on under the new updater's name");
  return false;
}

bool StartHall(const fs::path& folder) {
  const std::string name = platform::ProfileReadString(folder / "local.ini", "Name", "Name", "", 200);
  // The path is only built here. Nothing is started from it until the name itself has passed
  // SafeRelativeName, which the condition below tests before it calls Spawn.
  const fs::path hall =
      platform::ResolveFrom(folder, platform::AnsiToUtf8(platform::NativeFileName(name + ".exe")));
  // local.ini may have come from the update server like any listed file: the hall is a program of this
  // folder, never one elsewhere.
  if (!SafeRelativeName(name) || !platform::Spawn(hall, {"-n"})) {
    Log("the hall cannot be started: " + hall.string());
    return false;
  }
  return true;
}

}  // namespace update
