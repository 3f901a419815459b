// The download library as the updater reaches it: loaded by name from the program folder at start-up, so a
// new library can be put in its place by a self-update.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "libs/httpkernel/http_kernel.h"

namespace update {

struct HttpKernelApi {
  decltype(&HTTP_Task_Open) open = nullptr;
  decltype(&HTTP_Task_Init) init = nullptr;
  decltype(&HTTP_SetErrorCB) setErrorCallback = nullptr;
  decltype(&HTTP_Task_Execute) execute = nullptr;
  decltype(&HTTP_Task_GetStatus) status = nullptr;
  decltype(&HTTP_Task_GetTotalFileSize) totalSize = nullptr;
  decltype(&HTTP_Task_GetTotalHaveFileSize) haveSize = nullptr;
  decltype(&HTTP_Task_GetDownloadRate) rate = nullptr;
  decltype(&HTTP_Task_GetTimeLeft) timeLeft = nullptr;
  decltype(&HTTP_Task_GetTimeRuned) timeRun = nullptr;
  decltype(&HTTP_Task_Release) release = nullptr;
  decltype(&HTTP_Task_Close) close = nullptr;
};

// The library's file in `folder`: the Windows name "HttpKernel.dll" mapped to this system's.
std::filesystem::path HttpKernelPath(const std::filesystem::path& folder);

// Loads the library (it stays loaded for the life of the process). Nothing when the file is missing or
// lacks a function; `error` then says why.
std::optional<HttpKernelApi> LoadHttpKernel(const std::filesystem::path& library, std::string& error);

}  // namespace update
