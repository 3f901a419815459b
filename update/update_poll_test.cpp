// The poll of the running download against a stand-in for the download library: what each status, rate and
// error report does to the window's state.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "ui/test_driver.h"
#include "update/update_app.h"
#include "update/update_dlg.h"

namespace {

// The one task of the stand-in, as the test sets it.
struct FakeTask {
  int status = 0;
  std::int64_t total = 0;
  std::int64_t have = 0;
  double rate = 0;
  bool openFails = false;
  bool executeFails = false;
  HTTP_ErrorCallback callback = nullptr;
  HTTP_TASK name = 0;
  std::vector<std::string> urls;
  int closed = 0;
} fake;

update::HttpKernelApi FakeKernel() {
  update::HttpKernelApi api;
  api.open = [] { return fake.openFails ? HTTP_TASK{0} : ++fake.name; };
  api.init = [](HTTP_TASK, const char* url, const char*, const char*, const char*) {
    fake.urls.push_back(url);
    return 1;
  };
  api.setErrorCallback = [](HTTP_TASK, HTTP_ErrorCallback callback) {
    fake.callback = callback;
    return 1;
  };
  api.execute = [](HTTP_TASK) { return fake.executeFails ? 0 : 1; };
  api.status = [](HTTP_TASK) { return fake.status; };
  api.totalSize = [](HTTP_TASK) { return fake.total; };
  api.haveSize = [](HTTP_TASK) { return fake.have; };
  api.rate = [](HTTP_TASK) { return fake.rate; };
  api.timeLeft = [](HTTP_TASK) { return 0; };
  api.timeRun = [](HTTP_TASK) { return 0; };
  api.release = [](HTTP_TASK) {};
  api.close = [](HTTP_TASK) { ++fake.closed; };
  return api;
}

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeTask();
    platform::SetAppFolder(folder_.path());
    folder_.Write("update.ini", "[ServerDX]\r\nAddress0=updates.invalid:81\r\n");
    folder_.Write("local.ini", "[URL]\r\ndown=http://down.invalid/\r\n");
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ui::test::ClearMessageBoxes();
  }
  // `ownOpener` false: the window opens pages as the program does.
  void Open(bool ownOpener = true) {
    UpdaterSettings settings;
    settings.pollMs = 5;
    if (ownOpener) settings.openPage = [this](const std::string& page) { pages_.push_back(page); };
    dialog_ = std::make_unique<CUpdateDlg>(app_, FakeKernel(), "-a", "", settings);
    ASSERT_TRUE(dialog_->Create(CUpdateDlg::Layout()));
    ui::test::PumpUntilIdle();
  }
  // Lets a few polls (every 5 ms) pass.
  void Poll() {
    ui::test::PumpUntil([] { return false; }, 40);
  }
  const CUpdateDlg::State& state() const { return dialog_->state(); }

  platform::testing::TempFolder folder_;
  CUpdateApp app_;
  std::vector<std::string> pages_;
  std::unique_ptr<CUpdateDlg> dialog_;
};

TEST_F(PollTest, EachStatusSetsItsTextAndOnlyCompletionMovesOn) {
  Open();
  ASSERT_EQ(fake.urls, std::vector<std::string>{"http://updates.invalid:81/ver.lua"});
  const struct {
    int status;
    const char* text;  // UTF-8
  } steps[] = {
      {0, "获取信息..."},
      {1, "获取信息..."},
      {2, "获取信息..."},
      {7, "获取信息..."},
  };
  for (const auto& step : steps) {
    fake.status = step.status;
    Poll();
    EXPECT_EQ(state().statusText, platform::Utf8ToAnsi(step.text)) << step.status;
    EXPECT_EQ(state().taskStatus, step.status);
    EXPECT_EQ(fake.urls.size(), 1u) << "still the same download";
  }
  // Completion: the task ends and the next download starts within the same poll.
  fake.status = 3;
  ui::test::PumpUntil([] { return fake.urls.size() == 2; }, 2000);
  EXPECT_EQ(fake.urls.back(), "http://updates.invalid:81/verser.ini");
  EXPECT_GE(fake.closed, 1);
  fake.status = 1;
  Poll();
  EXPECT_EQ(state().statusText, platform::Utf8ToAnsi("更新文件...")) << "not the version list any more";
}

TEST_F(PollTest, TheRateIsShownInWholeKilobytesAndTheSizesAsTheTaskReports) {
  Open();
  const struct {
    double rate;
    const char* text;
  } cases[] = {{2048.7, "2"}, {1023.9, "0"}, {0, "0"}, {10.0 * 1024 * 1024, "10240"}};
  for (const auto& c : cases) {
    fake.status = 1;
    fake.rate = c.rate;
    fake.total = 1000;
    fake.have = 500;
    Poll();
    EXPECT_EQ(state().rateText, c.text) << c.rate;
    EXPECT_EQ(state().totalBytes, 1000);
    EXPECT_EQ(state().haveBytes, 500);
  }
}

// Reports as the library makes them, on a thread of its own.
void Report(HTTP_TASK task, int code) {
  std::thread([task, code] { fake.callback(task, code, "x"); }).join();
  ui::test::PumpUntilIdle();
}

TEST_F(PollTest, TheThirdErrorReportOfTheRunOpensThePageAndShowsTheMessageOnce) {
  Open();
  ASSERT_NE(fake.callback, nullptr);
  // Errors the library does not retry are reports at once.
  const struct {
    int code;
    int reports;
    std::size_t pages;
    std::size_t boxes;
  } steps[] = {{HTTP_ERROR_CLIENT, 1, 0, 0},
               {HTTP_ERROR_DISK, 2, 0, 0},
               {HTTP_ERROR_GAVE_UP, 3, 1, 1},
               {HTTP_ERROR_GAVE_UP, 4, 1, 1}};
  for (const auto& step : steps) {
    Report(fake.name, step.code);
    EXPECT_EQ(state().errorCount, step.reports);
    EXPECT_EQ(pages_.size(), step.pages);
    EXPECT_EQ(ui::test::MessageBoxes().size(), step.boxes);
  }
  EXPECT_EQ(pages_[0], "http://down.invalid/");
  // A report for a task that is not the current one is not counted.
  Report(fake.name + 100, HTTP_ERROR_GAVE_UP);
  EXPECT_EQ(state().errorCount, 4);
}

// The library retries network and server errors itself: they are reports only for a download it then gives
// up on, not for one that completes after all.
TEST_F(PollTest, RetriedErrorsAreReportsOnlyOnceTheDownloadIsGivenUp) {
  Open();
  ASSERT_NE(fake.callback, nullptr);
  const int retried[] = {HTTP_ERROR_NETWORK, HTTP_ERROR_SERVER, HTTP_ERROR_TOO_LONG, HTTP_ERROR_NETWORK};
  for (const int code : retried) Report(fake.name, code);
  fake.status = 2;  // waiting to retry
  Poll();
  EXPECT_EQ(state().errorCount, 0);
  const HTTP_TASK recovered = fake.name;
  fake.status = 3;
  ui::test::PumpUntil([] { return fake.urls.size() == 2; }, 2000);
  fake.status = 1;
  ASSERT_EQ(fake.urls.size(), 2u) << "the version list arrived, the next download runs";
  Report(recovered, HTTP_ERROR_NETWORK);  // late, from the finished task
  EXPECT_EQ(state().errorCount, 0);
  EXPECT_TRUE(pages_.empty());
  EXPECT_TRUE(ui::test::MessageBoxes().empty());

  // The next download fails for good after three retried errors: each of them was a report.
  for (const int code : {HTTP_ERROR_NETWORK, HTTP_ERROR_NETWORK, HTTP_ERROR_SERVER}) Report(fake.name, code);
  Poll();
  EXPECT_EQ(state().errorCount, 0);
  fake.status = 4;
  Poll();
  EXPECT_EQ(state().errorCount, 3);
  Report(fake.name, HTTP_ERROR_GAVE_UP);  // the library's last word may come after the poll saw the failure
  EXPECT_EQ(state().errorCount, 4);
  EXPECT_EQ(pages_, std::vector<std::string>{"http://down.invalid/"});
  EXPECT_EQ(ui::test::MessageBoxes().size(), 1u);
}

TEST_F(PollTest, ADownloadPageThatIsNoWebAddressIsNotOpened) {
  // local.ini may come from the update server: its download page must not start a program.
  const std::filesystem::path started = folder_.path() / "started";
  const std::filesystem::path program =
      folder_.Write("page.exe", "#!/bin/sh\ntouch '" + started.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  for (const std::string& page : {std::string("page.exe"), program.string()}) {
    fake = FakeTask();
    folder_.Write("local.ini", "[URL]\r\ndown=" + page + "\r\n");
    ui::test::ClearMessageBoxes();
    Open(false);
    for (int report = 0; report < 3; ++report) Report(fake.name, HTTP_ERROR_GAVE_UP);
    EXPECT_EQ(ui::test::MessageBoxes().size(), 1u) << "the message still shows";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(started)) << page;
    ui::test::Close(dialog_->handle());
    ui::test::PumpUntilIdle();
  }
}

TEST_F(PollTest, ATaskThatCannotBeOpenedOrStartedStopsTheRunUntilTheUserCancels) {
  for (const bool openFails : {true, false}) {
    fake = FakeTask();
    fake.openFails = openFails;
    fake.executeFails = !openFails;
    Open();
    Poll();
    EXPECT_EQ(fake.urls.size(), openFails ? 0u : 1u);
    EXPECT_FALSE(state().finished);
    EXPECT_TRUE(ui::IsWindow(dialog_->handle()));
    ui::test::Close(dialog_->handle());
    ui::test::PumpUntilIdle();
    EXPECT_FALSE(ui::IsWindow(dialog_->handle()));
  }
}

}  // namespace
