#include "libs/2dengine/log_manager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/test_folder.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogManagerTest, WritesOneLinePerMessageWithItsLevel) {
  platform::testing::TempFolder folder;
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  const auto file = folder.path() / "log.txt";
  ASSERT_TRUE(log.SetFile(file));
  log.LogMessage(u"Lua error return function ：attempt to call nil", LML_CRITICAL);
  log.LogMessage(std::string_view("started"), LML_NORMAL);
  log.SetMinimumLevel(LML_NORMAL);
  log.LogMessage(std::string_view("dropped"), LML_TRIVIAL);
  log.SetMinimumLevel(LML_TRIVIAL);
  ASSERT_TRUE(log.SetFile({}));

  const auto lines = Lines(platform::testing::TempFolder::Read(file));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[critical] Lua error return function ：attempt to call nil"), std::string::npos);
  EXPECT_NE(lines[1].find("[normal] started"), std::string::npos);
}

TEST(LogManagerTest, AppendsToAnExistingLogAndRestartsAnOversizedOne) {
  platform::testing::TempFolder folder;
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  const auto small = folder.Write("small.txt", "earlier session\n");
  ASSERT_TRUE(log.SetFile(small));
  log.LogMessage(std::string_view("now"));
  const auto big = folder.Write("big.txt", std::string(CVXLogManager::kMaxSizeAtOpen + 1, 'x'));
  ASSERT_TRUE(log.SetFile(big));
  log.LogMessage(std::string_view("fresh"));
  ASSERT_TRUE(log.SetFile({}));

  const auto smallLines = Lines(platform::testing::TempFolder::Read(small));
  ASSERT_EQ(smallLines.size(), 2u);
  EXPECT_EQ(smallLines[0], "earlier session");
  const auto bigLines = Lines(platform::testing::TempFolder::Read(big));
  ASSERT_EQ(bigLines.size(), 1u);
  EXPECT_NE(bigLines[0].find("fresh"), std::string::npos);
}

TEST(LogManagerTest, UnopenableFileIsReported) {
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  EXPECT_FALSE(log.SetFile("/nonexistent-folder-of-vx/log.txt"));
  EXPECT_TRUE(log.File().empty());
}

}  // namespace
