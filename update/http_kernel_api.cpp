/*
 * Locates the download library's file and turns its exported C functions into a table of typed
 * pointers. The library is opened first, then its functions are looked up by name one after
 * another. A caller gets either a table with every pointer set, or nothing and a reason in
 * `error`.
 */
#include "update/http_kernel_api.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace update {

namespace {

// Function is deduced from the table's field, so the pointer takes the type declared in the
// library's header. dlsym matches the name alone and cannot notice a changed signature.
template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) error = std::string("the download library has no ") + name;
  return function != nullptr;
}

}  // namespace

std::filesystem::path HttpKernelPath(const std::filesystem::path& folder) {
  return platform::ResolveFrom(folder, platform::NativeFileName("HttpKernel.dll"));
}

std::optional<HttpKernelApi> LoadHttpKernel(const std::filesystem::path& library, std::string& error) {
  // RTLD_NOW resolves the library's undefined functions here, so an unmet dependency fails the
  // load and not a later call in mid-download.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, from which no std::string can be built.
    const char* reason = dlerror();
    error = reason ? reason : "the download library cannot be loaded";
    return std::nullopt;
  }
  HttpKernelApi api;
  // The chain stops at the first missing function, so `error` names that one.
  const bool bound = Bind(handle, "HTTP_Task_Open", api.open, error) &&
                     Bind(handle, "HTTP_Task_Init", api.init, error) &&
                     Bind(handle, "HTTP_SetErrorCB", api.setErrorCallback, error) &&
                     Bind(handle, "HTTP_Task_Execute", api.execute, error) &&
                     Bind(handle, "HTTP_Task_GetStatus", api.status, error) &&
                     Bind(handle, "HTTP_Task_GetTotalFileSize", api.totalSize, error) &&
                     Bind(handle, "HTTP_Task_GetTotalHaveFileSize", api.haveSize, error) &&
                     Bind(handle, "HTTP_Task_GetDownloadRate", api.rate, error) &&
                     Bind(handle, "HTTP_Task_GetTimeLeft", api.timeLeft, error) &&
                     Bind(handle, "HTTP_Task_GetTimeRuned", api.timeRun, error) &&
                     Bind(handle, "HTTP_Task_Release", api.release, error) &&
                     Bind(handle, "HTTP_Task_Close", api.close, error);
  if (!bound) {
    // Closed on failure only: after success the pointers in the table lead into the loaded
    // library.
    dlclose(handle);
    return std::nullopt;
  }
  return api;
}

}  // namespace update
