// The window table, the posted-message queue, window timers and the UI loop.
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "ui/backend.h"
#include "ui/dialog.h"

namespace ui {
namespace {

// Names its window by handle, not pointer, so a message whose window has gone simply finds nothing
// at dispatch.
struct PostedMessage {
  Handle window;
  std::uint32_t message;
  std::intptr_t wParam;
  std::intptr_t lParam;
};

// State shared by the whole process. Window timers are not here but in the windows themselves, and
// the mutex does not cover them.
struct Kit {
  std::mutex mutex;  // guards windows, nextHandle, posted and quit
  std::unordered_map<Handle, std::shared_ptr<Window>> windows;
  Handle nextHandle = 1;
  std::deque<PostedMessage> posted;
  std::optional<int> quit;
  std::unique_ptr<BackendImpl> backend;
  // The same object that `backend` owns, readable from other threads without the mutex.
  std::atomic<BackendImpl*> liveBackend{nullptr};
  std::atomic<std::uint64_t> foreignOwner{0};
};

Kit& TheKit() {
  static Kit* kit = new Kit;  // never destroyed: threads may still post while the program exits
  return *kit;
}

}  // namespace

namespace kit {

// Null until Start succeeds. The acquire pairs with the release in Start, so a thread that sees
// the pointer also sees a finished object.
BackendImpl* backend() {
  return TheKit().liveBackend.load(std::memory_order_acquire);
}

// The shared pointer keeps the window object in being after the lock is dropped, even if it is
// unregistered meanwhile.
std::shared_ptr<Window> Find(Handle handle) {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  auto found = k.windows.find(handle);
  return found == k.windows.end() ? nullptr : found->second;
}

// Choosing the handle and adding the window happen under one lock, so two registrations cannot get
// the same handle. The table and the caller then share ownership.
std::shared_ptr<Window> Register(Dialog* dialog, Handle owner, bool modal) {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  // Handles count up and skip 0 and live ones, so a stale handle names nothing for a long time.
  while (k.nextHandle == kNoWindow || k.windows.contains(k.nextHandle)) ++k.nextHandle;
  const Handle handle = k.nextHandle++;
  auto window = std::make_shared<Window>(handle, dialog, owner, modal);
  k.windows.emplace(handle, window);
  return window;
}

// Drops only the table's reference. Messages still queued for the handle stay there until
// DispatchPosted discards them.
void Unregister(Handle handle) {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  k.windows.erase(handle);
}

// A snapshot, so callers can run handlers that open or close windows without holding the lock or
// walking a changing map. Sorting gives a fixed order, which the hash table does not.
std::vector<std::shared_ptr<Window>> AllWindows() {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  std::vector<std::shared_ptr<Window>> all;
  all.reserve(k.windows.size());
  for (const auto& [handle, window] : k.windows) all.push_back(window);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->handle() < b->handle(); });
  return all;
}

bool HasPostedMessages() {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  return !k.posted.empty();
}

// Milliseconds until the nearest timer, or -1 when there is none. An overdue timer counts as 0,
// and 12.3 ms becomes 13.
int NextTimerDelay() {
  const auto now = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> nearest;
  for (const auto& window : AllWindows()) {
    for (const auto& [id, timer] : window->timers) {
      const auto delay = std::max(timer.due - now, std::chrono::steady_clock::duration::zero());
      if (!nearest || delay < *nearest) nearest = delay;
    }
  }
  if (!nearest) return -1;
  // Rounded up, so that a wait for it does not wake just before the timer is due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*nearest).count());
}

namespace {

// Takes one message at a time under the lock and delivers it outside, because handlers may call
// Post, which needs the same mutex. Returns whether something was delivered.
bool DispatchPosted() {
  Kit& k = TheKit();
  std::size_t count;
  {
    std::lock_guard lock(k.mutex);
    count = k.posted.size();
  }
  // Only what was queued when this began: a handler that posts to itself cannot starve the loop.
  bool ran = false;
  for (; count > 0; --count) {
    PostedMessage message;
    std::shared_ptr<Window> window;
    {
      std::lock_guard lock(k.mutex);
      // A handler that runs a nested loop may have emptied the queue: with a count of 3, the first
      // handler's modal loop can take the other two.
      if (k.posted.empty()) break;
      message = k.posted.front();
      k.posted.pop_front();
      auto found = k.windows.find(message.window);
      if (found != k.windows.end()) window = found->second;
    }
    if (window && window->alive()) {
      window->Deliver(message.message, message.wParam, message.lParam);
      ran = true;
    }
  }
  return ran;
}

// Collects the due ids first and delivers afterwards, because a handler may change the timer map
// that the first loop walks.
bool DispatchTimers() {
  bool ran = false;
  for (const auto& window : AllWindows()) {
    std::vector<int> due;
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, timer] : window->timers) {
      if (timer.due <= now) {
        due.push_back(id);
        // Counted from now, not from the missed time, so periods that were slept through are not
        // made up: a 5 ms timer that is 20 ms late fires once. Set before delivery, so a nested
        // loop does not find it still due.
        timer.due = now + timer.period;
      }
    }
    for (int id : due) {
      // A handler may kill its own or a later timer, or destroy the window.
      if (!window->alive() || !window->timers.contains(id)) continue;
      window->Deliver(kWmTimer, id, 0);
      ran = true;
    }
  }
  return ran;
}

}  // namespace

bool DispatchPending() {
  // Both results are stored before they are combined; a plain || on the calls would skip the
  // timers whenever a message ran.
  const bool posted = DispatchPosted();
  const bool timers = DispatchTimers();
  return posted || timers;
}

}  // namespace kit

// Queues a message from any thread. True means it was accepted, not that it will be handled: it is
// dropped if the window goes first.
bool Post(Handle window, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  Kit& k = TheKit();
  bool first;
  {
    std::lock_guard lock(k.mutex);
    auto found = k.windows.find(window);
    if (found == k.windows.end() || !found->second->alive()) return false;
    // Read before the push, under the same lock, so only the message that ends an empty queue
    // causes a wake.
    first = k.posted.empty();
    k.posted.push_back({window, message, wParam, lParam});
  }
  // Only the first message of a batch needs to wake the loop: it drains the queue before it waits again.
  if (BackendImpl* backend = kit::backend(); backend && first) backend->Wake();
  return true;
}

// Runs the handler at once on the calling thread, ahead of messages already posted. A result of 0
// may come from the handler or mean that the window is gone.
std::intptr_t Send(Handle window, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  auto target = kit::Find(window);
  if (!target || !target->alive()) return 0;
  return target->Deliver(message, wParam, lParam);
}

bool IsWindow(Handle window) {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  auto found = k.windows.find(window);
  return found != k.windows.end() && found->second->alive();
}

bool Start(Backend backend) {
  Kit& k = TheKit();
  // The first successful call settles the back end; later calls only tell whether it is the one
  // asked for.
  if (k.backend) return k.backend->kind() == backend;
  auto made = backend == Backend::Gtk ? MakeGtkBackend() : MakeHeadlessBackend();
  if (!made) return false;
  k.backend = std::move(made);
  // Published last, once the object is complete and owned.
  k.liveBackend.store(k.backend.get(), std::memory_order_release);
  return true;
}

std::optional<Backend> CurrentBackend() {
  BackendImpl* backend = kit::backend();
  if (!backend) return std::nullopt;
  return backend->kind();
}

// Native events go first, so messages they post are handled in the same pass. A pending quit does
// not stop the dispatch; it only makes the result false.
bool PumpPending() {
  if (BackendImpl* backend = kit::backend()) backend->PumpNative();
  kit::DispatchPending();
  return !QuitRequested();
}

void WaitAndPump(int timeoutMs) {
  BackendImpl* backend = kit::backend();
  if (!backend) return;
  // Sleeps only when nothing is queued and no quit is pending; otherwise the pump below runs
  // straight away.
  if (!kit::HasPostedMessages() && !QuitRequested()) {
    const int timerDelay = kit::NextTimerDelay();
    int wait = timeoutMs;
    // Negative means no limit. A timeout of 30 with a timer due in 12 waits 12, as does -1 with
    // that timer; with no timer the timeout stands.
    if (timerDelay >= 0 && (wait < 0 || timerDelay < wait)) wait = timerDelay;
    if (wait != 0) backend->Wait(wait);
  }
  PumpPending();
}

void PostQuit(int code) {
  Kit& k = TheKit();
  {
    std::lock_guard lock(k.mutex);
    // Stored before the wake, so the woken loop finds it. It stays until ClearQuit, and a later
    // call replaces the code.
    k.quit = code;
  }
  if (BackendImpl* backend = kit::backend()) backend->Wake();
}

void ClearQuit() {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  k.quit.reset();
}

std::optional<int> QuitRequested() {
  Kit& k = TheKit();
  std::lock_guard lock(k.mutex);
  return k.quit;
}

void SetForeignOwner(std::uint64_t nativeWindow) {
  TheKit().foreignOwner = nativeWindow;
}

std::uint64_t ForeignOwner() {
  return TheKit().foreignOwner;
}

// Blocks the owner's input for as long as the box is open. The count lets boxes nest, and the
// shared pointer keeps the owner's object until the end even if its window is destroyed meanwhile.
int MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption, unsigned flags) {
  BackendImpl* backend = kit::backend();
  // With no back end nobody can be asked, so a question counts as declined.
  if (!backend) return (flags & kMbYesNo) ? kIdNo : kIdOk;
  auto ownerWindow = kit::Find(owner);
  if (ownerWindow) ++ownerWindow->disabledCount;
  if (ownerWindow && ownerWindow->native) ownerWindow->native->SetInputEnabled(false);
  // A handle that names no window is passed on as no owner.
  const int answer = backend->MessageBox(ownerWindow ? owner : kNoWindow, text, caption, flags);
  if (ownerWindow) {
    --ownerWindow->disabledCount;
    // Only the last box to close gives input back: with two open, the count goes from 2 to 1 and
    // the owner stays disabled. The native window is tested again because it may have gone
    // meanwhile.
    if (ownerWindow->native && ownerWindow->disabledCount == 0) ownerWindow->native->SetInputEnabled(true);
  }
  return answer;
}

}  // namespace ui
