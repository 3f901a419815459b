#include "hall/core/app.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"

const std::u16string CVXApp::kInstanceGuardName = {0x2212, 0xAA33, 0xCCBB, 0xEEDD, 0xD1FF, 0x2A1C, 0x0A3B};

CVXApp::CVXApp()
    : netFile_(std::fopen((platform::AppFolderPath() / "net.txt").c_str(), "we")),
      timerQueue_(std::make_unique<platform::TimerQueue>()) {}

CVXApp::~CVXApp() {
  KillAllTimers();
  timerQueue_.reset();
  ReleaseInstanceGuard();
}

bool CVXApp::IsAlreadyRunning() {
  return !instanceGuard_.Acquire(instanceGuardName);
}

void CVXApp::ReleaseInstanceGuard() {
  instanceGuard_.Release();
}

namespace {

// Copies a record's numbers and its text through the terminator: the bytes after it are zero in every record
// a producer makes, so a queue slot need not carry them. `clearRest` zero-fills them in the copy.
void CopyRecord(const AppEvent& from, AppEvent& to, bool clearRest) {
  to.kind = from.kind;
  to.param1 = from.param1;
  to.param2 = from.param2;
  to.param3 = from.param3;
  to.param4 = from.param4;
  const std::size_t length = strnlen(from.text, kAppEventTextSize - 1);
  std::memcpy(to.text, from.text, length);
  if (clearRest) {
    std::memset(to.text + length, 0, kAppEventTextSize - length);
  } else {
    to.text[length] = 0;
  }
}

}  // namespace

void CVXApp::PostEvent(const AppEvent& event) {
  std::lock_guard lock(queueLock_);
  if (queueCount_ == eventQueue_.size()) {
    // Full: unroll into a ring twice the size.
    std::vector<AppEvent> larger(std::max<std::size_t>(64, eventQueue_.size() * 2));
    for (std::size_t i = 0; i < queueCount_; ++i) {
      CopyRecord(eventQueue_[(queueHead_ + i) % eventQueue_.size()], larger[i], false);
    }
    eventQueue_ = std::move(larger);
    queueHead_ = 0;
  }
  CopyRecord(event, eventQueue_[(queueHead_ + queueCount_) % eventQueue_.size()], false);
  ++queueCount_;
}

bool CVXApp::TakeEvent(AppEvent& event) {
  std::lock_guard lock(queueLock_);
  if (queueCount_ == 0) return false;
  CopyRecord(eventQueue_[queueHead_], event, true);
  queueHead_ = (queueHead_ + 1) % eventQueue_.size();
  --queueCount_;
  return true;
}

bool CVXApp::HasEvents() {
  std::lock_guard lock(queueLock_);
  return queueCount_ != 0;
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
