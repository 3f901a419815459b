/*
 * Numbers each connect and accepts a return only with the number waited for: after Begin, Forget,
 * Begin, a late return of 1 fails against 2.
 */
#include "hall/login/pending_connect.h"

#include <utility>

login::PendingConnect::Returned login::PendingConnect::Begin(ui::Handle dialog) {
  const int attempt = attempt_ = ++lastAttempt_;
  return [dialog, message = returnMessage_, attempt](bool connected) {
    ui::Post(dialog, message, connected ? 1 : 0, attempt);  // dropped once the dialog is gone
  };
}

bool login::PendingConnect::TakeReturn(std::intptr_t attempt) {
  if (attempt_ == 0 || attempt != attempt_) return false;
  attempt_ = 0;
  return true;
}

bool login::PendingConnect::Forget() {
  return std::exchange(attempt_, 0) != 0;
}
