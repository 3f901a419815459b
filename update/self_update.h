// Self-update in two processes, and the hand-off to the hall.
//
//   old updater: run fetches update1.exe and HttpKernel1.dll -> window ends -> ReplaceSelf: both signed?
//       no  -> both deleted, exit
//       yes -> HttpKernel -> ~HttpKernel, HttpKernel1 -> HttpKernel, start update1 -a, exit
//   new updater (update1): FinishSelfReplace deletes Update, HttpKernel1, ~HttpKernel (retrying while the old
//       process still runs) and renames itself to Update; a full hall-mode run follows.
//
// File names are the Windows ones mapped to this system's (platform::NativeFileName).
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include <vx/build_settings.h>

namespace update {

struct ReplaceTiming {
  int rounds = 20;
  std::chrono::milliseconds wait{1000};
};

// True when the new updater was started.
bool ReplaceSelf(const std::filesystem::path& folder,
                 std::string_view publicKeyHex = vx::settings::kPublisherKeyHex, ReplaceTiming timing = {});

// Acts only when `runningFile` is the new updater and the old one exists; true when it took the old name.
bool FinishSelfReplace(const std::filesystem::path& folder, const std::filesystem::path& runningFile,
                       ReplaceTiming timing = {});

// Starts the hall (folder + local.ini [Name] Name + ".exe") with " -n"; false when it did not start or the
// name would lead out of the folder.
bool StartHall(const std::filesystem::path& folder);

// True for the Windows names of programs and libraries ("x.exe", "x.dll"), which are installed executable.
bool IsProgramName(std::string_view windowsName);

}  // namespace update
