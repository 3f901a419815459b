// The background connect a dialog waits for. The connection's thread posts the connect's return to the
// dialog as a window message (wParam 1 when the connection was made, 0 when not; lParam the attempt); the
// dialog hands the attempt to TakeReturn, which tells the return waited for from that of a connect given up.
//
//   idle --Begin--> waiting --TakeReturn(its attempt)--> idle
//   waiting --Forget (the dialog gives the connect up)--> idle; the given-up connect's return is not taken
//
// UI thread only; the function Begin makes is called on the connection's thread.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/ui.h"

namespace login {

class PendingConnect {
 public:
  using Returned = std::function<void(bool connected)>;

  explicit PendingConnect(std::uint32_t returnMessage) : returnMessage_(returnMessage) {}

  // A new attempt of `dialog`: what the connection runs with the connect's outcome.
  Returned Begin(ui::Handle dialog);
  // For the return message: true when `attempt` is the one waited for, which then ends.
  bool TakeReturn(std::intptr_t attempt);
  // Ends the wait; true when an attempt was waited for, whose connect the caller then gives up.
  bool Forget();
  bool IsWaiting() const { return attempt_ != 0; }

 private:
  std::uint32_t returnMessage_;
  int attempt_ = 0;  // the attempt waited for; 0 when none
  int lastAttempt_ = 0;
};

}  // namespace login
