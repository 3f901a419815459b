// The timer service: timers on the platform timer queue, each with an entry at a fixed address.
#include <algorithm>

#include "hall/core/app.h"

void CVXApp::OnTimer(const TimerEntry& entry) const {
  // Timers with other ids expire without effect here; an empty keepAlive is skipped, since calling
  // it would throw.
  if (entry.id == TIMER_KEEPALIVE && keepAlive) keepAlive();
}

void CVXApp::DeleteTimer(TimerEntry& entry) {
  // Waits for a callback of this timer that is running, so the entry can go afterwards.
  if (entry.timer != 0) timerQueue_->Delete(entry.timer);
  entry.timer = 0;
}

void CVXApp::StartTimer(std::int32_t id, std::int32_t period, std::int32_t param) {
  // Starting a pair that already runs replaces its timer; with a negative period the call only
  // stops it.
  KillTimer(id, param);
  if (period < 0) return;
  auto entry = std::make_unique<TimerEntry>();
  entry->id = id;
  entry->param = param;
  // Stays valid when the entry moves into timers_, because only the owning pointer moves. Id and
  // param are set before Create since the callback may run at once.
  const TimerEntry* context = entry.get();
  const auto interval = static_cast<std::uint32_t>(period);
  entry->timer = timerQueue_->Create(interval, interval, [this, context] { OnTimer(*context); });
  // No timer was made, so the entry is freed here and not listed.
  if (entry->timer == 0) return;
  timers_.push_back(std::move(entry));
}

void CVXApp::KillTimer(std::int32_t id, std::int32_t param) {
  const auto found = std::find_if(
      timers_.begin(), timers_.end(),
      [&](const std::unique_ptr<TimerEntry>& entry) { return entry->id == id && entry->param == param; });
  if (found == timers_.end()) return;
  DeleteTimer(**found);
  timers_.erase(found);
}

void CVXApp::KillWinTimer(std::int32_t param) {
  std::erase_if(timers_, [&](const std::unique_ptr<TimerEntry>& entry) {
    // Matches any id with this param, whereas KillTimer needs both to match.
    if (entry->param != param) return false;
    DeleteTimer(*entry);
    return true;
  });
}

void CVXApp::KillAllTimers() {
  // All timers are stopped before the entries their callbacks read are freed.
  for (const std::unique_ptr<TimerEntry>& entry : timers_) DeleteTimer(*entry);
  timers_.clear();
}

void CVXApp::KillScriptTimers() {
  std::erase_if(timers_, [&](const std::unique_ptr<TimerEntry>& entry) {
    if (entry->id == TIMER_KEEPALIVE || entry->id == TIMER_RESERVED) return false;
    DeleteTimer(*entry);
    return true;
  });
}

std::vector<std::pair<std::int32_t, std::int32_t>> CVXApp::Timers() const {
  std::vector<std::pair<std::int32_t, std::int32_t>> running;
  for (const std::unique_ptr<TimerEntry>& entry : timers_) running.emplace_back(entry->id, entry->param);
  return running;
}
