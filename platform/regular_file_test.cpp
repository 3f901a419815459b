/*
 * Runs the reader over a table of ordinary, oversized, missing and special files under a limit of
 * 99 bytes, where one expected string serves as the content on success and as the reason on
 * failure.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/test_folder.h"

namespace {

TEST(RegularFileTest, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  platform::testing::TempFolder folder;
  folder.Write("script.lua", "a = 1");
  folder.Write("empty.lua", "");
  folder.Write("big.lua", std::string(100, 'x'));
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    bool read;
    std::string bytesOrProblem;
  };
  const Case cases[] = {
      {folder.path() / "script.lua", true, "a = 1"},
      {folder.path() / "empty.lua", true, ""},
      {folder.path() / "big.lua", false, "larger than 99 bytes"},
      {folder.path() / "missing.lua", false, "no such file"},
      {folder.path() / "pipe", false, "not a regular file"},  // opening it would wait for a writer
      {"/dev/zero", false, "not a regular file"},             // reading it would never end
      {folder.path(), false, "not a regular file"},
  };
  for (const Case& c : cases) {
    // Starting with stale text shows that the old content is cleared, most plainly for the empty
    // file.
    std::string bytes = "stale", problem;
    EXPECT_EQ(platform::ReadRegularFile(c.path, bytes, 99, &problem), c.read) << c.path;
    EXPECT_EQ(c.read ? bytes : problem, c.bytesOrProblem) << c.path;
  }
  std::string bytes;
  // The limit is inclusive: 100 bytes pass at 100 and fail at 99 above.
  EXPECT_TRUE(platform::ReadRegularFile(folder.path() / "big.lua", bytes, 100));
  EXPECT_EQ(bytes.size(), 100u);
}

}  // namespace
