#include "hall/app/app.h"

#include <memory>

CVXApp::CVXApp() = default;

CVXApp::~CVXApp() = default;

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
