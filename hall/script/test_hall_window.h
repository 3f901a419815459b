// Test helper: closes the hall window a test left open, as the window's own close does, and drops the quit
// message its destruction posts, so that the next test starts without a window.
#pragma once

#include "hall/core/app.h"
#include "hall/script/main_wnd.h"

inline void CloseHallWindowOfTest() {
  if (HasMainWnd()) {
    GetMainWnd()->PostMessage(CJMMainWnd::kWmClose);
    DispatchMainWndMessages();
  }
  GetApp()->TakeQuitMessage();
}
