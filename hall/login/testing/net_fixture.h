// What the network tests share: the connections reporting to the login exchanges, a headless window kit with
// two recording dialogs standing in for the login and registration dialogs, the application's event queue
// drained and waited on, and bounded waits. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "hall/core/app.h"
#include "hall/login/login_exchange.h"
#include "hall/login/login_messages.h"
#include "hall/net/connections.h"
#include "libs/commlib/testing/loopback_peer.h"
#include "ui/dialog.h"
#include "ui/test_driver.h"
#include "ui/ui.h"

namespace net_testing {

struct PostedMessage {
  std::uint32_t message;
  std::intptr_t wParam;
  std::intptr_t lParam;
};

// Keeps the messages the network side posts to it.
class RecordingDialog : public ui::Dialog {
 public:
  std::vector<PostedMessage> messages;

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override {
    if (message >= WM_LOGIN_STATE && message <= WM_REGISTER_RESULT)
      messages.push_back({message, wParam, lParam});
    return 0;
  }
};

// Waits (pumping the window kit) until `done` holds; a guard against a hang, never a measurement.
inline bool WaitUntil(const std::function<bool()>& done) {
  return ui::test::PumpUntil(done, commlib::testing::kPeerWaitMs);
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login::GetLoginExchange();
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ASSERT_TRUE(loginDialog.Create({u"login", {10, 10}, {}, false}));
    ASSERT_TRUE(registerDialog.Create({u"register", {10, 10}, {}, false}));
    GetApp()->loginDialog = loginDialog.handle();
    GetApp()->registerDialog = registerDialog.handle();
    DrainEvents();
  }
  // The application's connections outlive the test, their I/O threads the test program's statics: close
  // them while both are there, so that no event of a connection a test left open (a server's close) is
  // handled during the exit.
  void TearDown() override {
    CloseAllConnections();
    GetApp()->loginDialog = 0;
    GetApp()->registerDialog = 0;
    DrainEvents();
  }

  static std::vector<AppEvent> DrainEvents() {
    std::vector<AppEvent> events;
    AppEvent event;
    while (GetApp()->TakeEvent(event)) events.push_back(event);
    return events;
  }

  // The next event of the queue, waiting for socket threads to post it.
  static std::optional<AppEvent> NextEvent() {
    AppEvent event;
    if (WaitUntil([&] { return GetApp()->TakeEvent(event); })) return event;
    return std::nullopt;
  }

  // The first `count` messages posted to `dialog`, once that many arrived.
  static std::vector<PostedMessage> WaitForMessages(RecordingDialog& dialog, std::size_t count) {
    WaitUntil([&] { return dialog.messages.size() >= count; });
    return dialog.messages;
  }

  RecordingDialog loginDialog;
  RecordingDialog registerDialog;
};

}  // namespace net_testing
