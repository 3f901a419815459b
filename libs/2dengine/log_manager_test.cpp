/*
 * Logs through the real singleton into a file in a temporary folder, then reads the file back. The
 * tests share that one object, so each puts back what it changed: SetFile({}) writes a pending
 * count, closes the file and returns to standard error.
 */
#include "libs/2dengine/log_manager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/test_folder.h"

namespace {

// The newline that ends the text adds no empty last line, so the size is the number of lines
// written.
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
  // The level would otherwise stay raised for later tests in the same process.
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
  // One byte over the limit, because a file of exactly the limit is still appended to.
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

TEST(LogManagerTest, AMessageRepeatedTickAfterTickTakesTwoLines) {
  platform::testing::TempFolder folder;
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  const auto file = folder.path() / "log.txt";
  ASSERT_TRUE(log.SetFile(file));
  // 100 KiB stays under the 256 KiB cut, so the whole text is expected in the line.
  const std::string error = "Lua error return function ：" + std::string(100 * 1024, 'e');
  for (int tick = 0; tick < 25; ++tick) log.LogMessage(std::string_view(error), LML_CRITICAL);
  log.LogMessage(std::string_view("next"));
  for (int tick = 0; tick < 3; ++tick) log.LogMessage(std::string_view("again"));
  log.LogMessage(std::string_view("again"), LML_CRITICAL);  // another level is another message
  ASSERT_TRUE(log.SetFile({}));                             // closing tells a pending count

  const auto lines = Lines(platform::testing::TempFolder::Read(file));
  // The error, its count (25 ticks, 1 written, 24 counted), "next", "again", its count (3 sent, 2
  // counted), and the critical "again".
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].ends_with("[critical] " + error));
  EXPECT_TRUE(lines[1].ends_with("[critical] the message above was repeated 24 more times")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("[normal] next"));
  EXPECT_TRUE(lines[3].ends_with("[normal] again"));
  EXPECT_TRUE(lines[4].ends_with("[normal] the message above was repeated 2 more times")) << lines[4];
  EXPECT_TRUE(lines[5].ends_with("[critical] again"));
}

TEST(LogManagerTest, StaysBoundedWhileItRunsKeepingThePreviousPart) {
  platform::testing::TempFolder folder;
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  const auto file = folder.path() / "log.txt";
  ASSERT_TRUE(log.SetFile(file));
  const std::string filler(100 * 1024, 'f');
  // 4194304 / 102400 rounds down to 40, so 120 messages are sent. About 40 fit in a part, which
  // makes the log roll over twice: the newest part begins at message 80 and the older one ends at
  // 79.
  const int messages = 3 * static_cast<int>(CVXLogManager::kMaxSizeAtOpen / filler.size());
  // The leading number keeps the messages different, so none is folded away as a repeat, and it
  // lets the parts be compared below.
  for (int i = 0; i < messages; ++i) log.LogMessage(std::to_string(i) + " " + filler, LML_CRITICAL);
  log.LogMessage(std::string_view("last"));
  ASSERT_TRUE(log.SetFile({}));

  auto previous = file;
  previous += ".old";
  const auto size = std::filesystem::file_size(file);
  EXPECT_LE(size, CVXLogManager::kMaxSizeAtOpen);
  EXPECT_LE(std::filesystem::file_size(previous), CVXLogManager::kMaxSizeAtOpen);
  const auto lines = Lines(platform::testing::TempFolder::Read(file));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with("[normal] last"));
  const auto older = Lines(platform::testing::TempFolder::Read(previous));
  ASSERT_FALSE(older.empty());
  // The two parts meet: the first message of the newer part follows the last of the older one.
  const auto number = [](const std::string& line) {
    // The number stands between the "] " that closes the level and the next space: "[critical] 80
    // fff" gives 80.
    const std::size_t at = line.find("] ") + 2;
    return std::stoi(line.substr(at, line.find(' ', at) - at));
  };
  // A part begun by a rollover opens with a note that has no number, so it is skipped.
  const std::size_t first = lines[0].find("log continued") != std::string::npos ? 1 : 0;
  EXPECT_EQ(number(lines[first]), number(older.back()) + 1);
}

TEST(LogManagerTest, UnopenableFileIsReported) {
  CVXLogManager& log = *CVXLogManager::GetSingletonPtr();
  // Opening a file does not create its folder, so this fails.
  EXPECT_FALSE(log.SetFile("/nonexistent-folder-of-vx/log.txt"));
  // The path is stored only after a successful open.
  EXPECT_TRUE(log.File().empty());
}

}  // namespace
