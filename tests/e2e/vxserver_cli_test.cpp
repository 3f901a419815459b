// The vxserver program's account commands, run as a user runs them, checked in the database they keep.
#include <gtest/gtest.h>

#include "platform/md5.h"
#include "platform/shell.h"
#include "platform/test_folder.h"
#include "tools/vxserver/account_database.h"

namespace {

int Vxserver(const std::filesystem::path& data, std::vector<std::string> arguments) {
  arguments.push_back("--data");
  arguments.push_back(data.string());
  return platform::SpawnAndWait(VXSERVER_PATH, arguments);
}

TEST(VxserverCommandTest, AccountsAreAddedBannedAndListed) {
  platform::testing::TempFolder data;
  struct Step {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Step steps[] = {
      {{"accounts", "add", "demo", "secret", "演示", "--money", "250"}, 0},
      {{"accounts", "add", "DEMO", "other"}, 1},  // names are compared without case
      {{"accounts", "add", "second", "pw", "演示"}, 1},
      {{"accounts", "add", "bob", "pw"}, 0},
      {{"accounts", "ban", "bob"}, 0},
      {{"accounts", "ban", "nobody"}, 1},
      {{"accounts", "list"}, 0},
      {{"accounts", "add", "x"}, 2},
      {{"accounts", "add", "y", "pw", "--money", "lots"}, 2},
      {{"accounts", "frobnicate"}, 2},
      {{"frobnicate"}, 2},
  };
  for (const Step& step : steps) {
    std::string line;
    for (const std::string& word : step.arguments) line += word + " ";
    EXPECT_EQ(Vxserver(data.path(), step.arguments), step.exitCode) << line;
  }

  vxserver::AccountDatabase accounts(data.path() / "accounts.sqlite");
  ASSERT_TRUE(accounts.IsOpen());
  const std::optional<vxserver::Account> demo = accounts.Find("Demo");
  ASSERT_TRUE(demo.has_value());
  EXPECT_EQ(demo->id, 10000);
  EXPECT_EQ(demo->nickname, "演示");
  EXPECT_EQ(demo->money, 250);
  EXPECT_EQ(demo->digest, CVXMD5("secret").HexDigestA());
  EXPECT_FALSE(demo->banned);
  const std::optional<vxserver::Account> bob = accounts.Find("bob");
  ASSERT_TRUE(bob.has_value());
  EXPECT_TRUE(bob->banned);
  EXPECT_EQ(bob->id, 10001);
  EXPECT_EQ(accounts.All().size(), 2u);
}

}  // namespace
