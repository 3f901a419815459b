/*
 * Holds state that the hall's threads share: one mutex guards the event queue, so records come out
 * in the order they were appended. Endpoint hands out pointers into the object itself and takes no
 * lock. The object stays at one address until process exit.
 */
#include "hall/app/app.h"

#include "platform/paths.h"

const std::u16string CVXApp::kInstanceGuardName = {0x2212, 0xAA33, 0xCCBB, 0xEEDD, 0xD1FF, 0x2A1C, 0x0A3B};

CVXApp::CVXApp()
    : netFile_(std::fopen((platform::AppFolderPath() / "net.txt").c_str(), "w")),
      timerQueue_(std::make_unique<platform::TimerQueue>()) {}

CVXApp::~CVXApp() {
  KillAllTimers();
  // Members are destroyed in reverse order of declaration, which would free the timer entries
  // before the queue whose callbacks receive them; the explicit reset ends the queue first.
  timerQueue_.reset();
  ReleaseInstanceGuard();
}

bool CVXApp::IsAlreadyRunning() {
  return !instanceGuard_.Acquire(instanceGuardName);
}

void CVXApp::ReleaseInstanceGuard() {
  instanceGuard_.Release();
}

void CVXApp::PostEvent(const AppEvent& event) {
  std::lock_guard lock(queueLock_);
  eventQueue_.push_back(event);
}

bool CVXApp::TakeEvent(AppEvent& event) {
  std::lock_guard lock(queueLock_);
  if (eventQueue_.empty()) return false;
  event = eventQueue_.front();
  eventQueue_.pop_front();
  return true;
}

bool CVXApp::HasEvents() {
  std::lock_guard lock(queueLock_);
  return !eventQueue_.empty();
}

ServerEndpoint* CVXApp::Endpoint(std::int32_t kind) {
  switch (kind) {
    case 1:
      return &hallServer_;
    case 3:
      return &thirdServer_;
    case 7:
      return &pictureServer_;
    default:
      return nullptr;
  }
}

CVXApp* GetApp() {
  // The static holder deletes the object when the process exits.
  static const std::unique_ptr<CVXApp> app = std::make_unique<CVXApp>();
  return app.get();
}
