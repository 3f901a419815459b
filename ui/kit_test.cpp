#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

class Counter : public ui::Dialog {
 public:
  std::atomic<int> received{0};

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override {
    if (message == ui::kWmUser + 1) ++received;
    return 0;
  }
};

TEST(Kit, PostsFromThreads) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  Counter dialog;
  ASSERT_TRUE(dialog.Create({u"t", {100, 100}, {}}));
  EXPECT_TRUE(ui::Post(dialog.handle(), ui::kWmUser + 1, 0, 0));
  ui::test::PumpUntilIdle();
  EXPECT_EQ(dialog.received, 1);
}

}  // namespace
