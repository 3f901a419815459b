// The C interface: task names handed out from a registry, so that a stale or made-up name is refused
// instead of reaching freed memory.
#include "libs/httpkernel/http_kernel.h"

#include <map>
#include <memory>
#include <mutex>

#include "libs/httpkernel/download_task.h"

namespace {

// Shared by every function of the C interface, and read or changed only with `lock` held. The map
// holds shared pointers, so erasing an entry doesn't destroy a task that another call is still
// using.
struct Registry {
  std::mutex lock;
  std::map<HTTP_TASK, std::shared_ptr<httpkernel::DownloadTask>> tasks;
  HTTP_TASK next = 1;
};

// A function-local static is built once, on first use, even when several threads arrive together.
Registry& Tasks() {
  static Registry* registry = new Registry;  // outlives tasks still open at exit
  return *registry;
}

// Holds the lock for the lookup alone. The caller gets its own shared pointer, so a Close on
// another thread can drop the name but can't free the task during the call. Name 0 is never in the
// map, so it gives null like an unknown name.
std::shared_ptr<httpkernel::DownloadTask> Find(HTTP_TASK task) {
  Registry& registry = Tasks();
  std::lock_guard guard(registry.lock);
  auto found = registry.tasks.find(task);
  return found == registry.tasks.end() ? nullptr : found->second;
}

}  // namespace

extern "C" {

HTTP_TASK HTTP_Task_Open(void) {
  Registry& registry = Tasks();
  std::lock_guard guard(registry.lock);
  if (registry.next == 0) return 0;  // every name was used once
  // Names run from 1 to 4294967295; the increment after the last one wraps `next` to 0, which the
  // check above then sees on each later call.
  const HTTP_TASK name = registry.next++;
  registry.tasks.emplace(name, std::make_shared<httpkernel::DownloadTask>(name));
  return name;
}

int HTTP_Task_Init(HTTP_TASK task, const char* url, const char* localPath, const char* options,
                   const char* /*reserved*/) {
  auto found = Find(task);
  // The null checks stand before Init because a string can't be built from a null pointer; null
  // `options` count as empty, which means the defaults.
  return found && url && localPath && found->Init(url, localPath, options ? options : "") ? 1 : 0;
}

int HTTP_SetErrorCB(HTTP_TASK task, HTTP_ErrorCallback callback) {
  auto found = Find(task);
  if (!found) return 0;
  found->SetErrorCallback(callback);
  return 1;
}

int HTTP_Task_Execute(HTTP_TASK task) {
  auto found = Find(task);
  return found && found->Execute() ? 1 : 0;
}

int HTTP_Task_GetStatus(HTTP_TASK task) {
  auto found = Find(task);
  // An unknown name reads as failed, so a loop polling for an end state stops.
  return found ? found->Status() : httpkernel::kFailed;
}

int64_t HTTP_Task_GetTotalFileSize(HTTP_TASK task) {
  auto found = Find(task);
  return found ? found->Total() : 0;
}

int64_t HTTP_Task_GetTotalHaveFileSize(HTTP_TASK task) {
  auto found = Find(task);
  return found ? found->Have() : 0;
}

double HTTP_Task_GetDownloadRate(HTTP_TASK task) {
  auto found = Find(task);
  return found ? found->Rate() : 0;
}

int HTTP_Task_GetTimeLeft(HTTP_TASK task) {
  auto found = Find(task);
  return found ? found->SecondsLeft() : -1;
}

int HTTP_Task_GetTimeRuned(HTTP_TASK task) {
  auto found = Find(task);
  return found ? found->SecondsRun() : 0;
}

void HTTP_Task_Release(HTTP_TASK task) {
  // The name stays registered, so status and sizes can still be asked for until Close.
  if (auto found = Find(task)) found->Stop();
}

void HTTP_Task_Close(HTTP_TASK task) {
  std::shared_ptr<httpkernel::DownloadTask> closing;
  {
    Registry& registry = Tasks();
    std::lock_guard guard(registry.lock);
    auto found = registry.tasks.find(task);
    if (found == registry.tasks.end()) return;
    // Taking the pointer out before the erase keeps the task alive for Stop below. A second Close
    // of the same name finds nothing and returns.
    closing = std::move(found->second);
    registry.tasks.erase(found);
  }
  closing->Stop();  // outside the lock: the worker may be reporting an error
}

}  // extern "C"
