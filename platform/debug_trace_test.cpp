/*
 * Checks the trace by pointing descriptor 2 at a temporary file and reading that file back. One
 * test looks for torn or lost lines under concurrent use, the other for correct conversion and
 * cutting of wide text.
 */
#include "platform/debug_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test_folder.h"

namespace {

using platform::testing::TempFolder;

// Runs `work` with standard error going to a file; returns what was written.
template <typename Work>
std::string CaptureStandardError(Work work) {
  TempFolder folder;
  std::filesystem::path file = folder.path() / "stderr.txt";
  int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Keeps the real standard error reachable, so that it can be put back after work has run.
  int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  close(capture);
  work();
  dup2(saved, STDERR_FILENO);
  close(saved);
  return TempFolder::Read(file);
}

TEST(DebugTrace, WholeLinesFromManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::string output = CaptureStandardError([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          platform::DebugTrace("thread " + std::to_string(t) + " line " + std::to_string(i) +
                               std::string(300, '.'));
        }
      });
    }
    // Joined inside the capture, or late lines would miss the file.
    for (std::thread& thread : threads) thread.join();
  });
  std::istringstream lines(output);
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.starts_with("thread ") && line.ends_with(std::string(300, '.'))) << line;
    // Each line names its thread and number, so a lost one leaves the set short of 8 * 200 = 1600.
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(DebugTrace, FormatsWideText) {
  std::string output = CaptureStandardError([] { DebugTrace(u"有异常的XML:%s！", u"<a"); });
  EXPECT_EQ(output, "有异常的XML:<a！\n");
  std::u16string longText(5000, u'x');
  output = CaptureStandardError([&] { DebugTrace(u"%s", longText.c_str()); });
  // The cut comes before the line feed is added, so 4095 characters and the feed remain.
  EXPECT_EQ(output, std::string(4095, 'x') + "\n");
}

}  // namespace
