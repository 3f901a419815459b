/*
 * Writes small packs into a temporary folder, runs LoadServerList over them and compares the whole
 * resulting map, so a surplus entry fails a test just as a wrong address does.
 */
#include "hall/login/server_list.h"

#include <gtest/gtest.h>

#include "hall/res/test_pack.h"

namespace {

TEST(ServerList, GroupsGiveNameAndIndexUpToTheirCountAndTheFirstNameWins) {
  vxtest::TempAppFolder folder;
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp", {{"server.luac", R"(
Login_Server = {
  { EnName = "DX", Count = 2, Address1 = "127.0.0.1:7000", Address2 = "10.0.0.2:7001", Address3 = "10.0.0.3:7" },
  { EnName = "WT", Address1 = "1.1.1.1:1" },
  { EnName = "DX", Count = 1, Address1 = "9.9.9.9:9" },
  { EnName = "LT", Count = "1" },
  { Count = 1, Address1 = "2.2.2.2:2" },
  "not a group",
}
)"}}));
  ServerTable table;
  ASSERT_TRUE(LoadServerList(folder.Wide("login.vxp"), table));
  const ServerTable expected = {
      {u"DX1", "127.0.0.1:7000"},
      {u"DX2", "10.0.0.2:7001"},
      {u"LT1", ""},         // a missing address reads as empty text
      {u"1", "2.2.2.2:2"},  // a missing prefix reads as empty
  };
  EXPECT_EQ(table, expected);
}

TEST(ServerList, MissingPackEntryOrTableLeaveTheTableAsItWas) {
  vxtest::TempAppFolder folder;
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp", {{"other.luac", "X = {}"}}));
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "broken.vxp", {{"server.luac", "Login_Server = nil + 1"}}));
  ServerTable table = {{u"DX1", "kept:1"}};
  EXPECT_FALSE(LoadServerList(folder.Wide("none.vxp"), table));
  EXPECT_FALSE(LoadServerList(folder.Wide("login.vxp"), table));
  EXPECT_TRUE(LoadServerList(folder.Wide("broken.vxp"), table)) << "read and run, though it failed";
  EXPECT_EQ(table, (ServerTable{{u"DX1", "kept:1"}}));
}

TEST(ServerList, AnAbsurdCountEndsInsteadOfLoopingForever) {
  vxtest::TempAppFolder folder;
  ASSERT_TRUE(
      vxtest::WritePack(folder.path() / "login.vxp",
                        {{"server.luac", "Login_Server = { { EnName = 'DX', Count = 2147483647 } }"}}));
  ServerTable table;
  ASSERT_TRUE(LoadServerList(folder.Wide("login.vxp"), table));
  // The count is cut to min(2147483647, 1000). Uncut, `i <= count` could not turn false for an
  // int. The group has no addresses, so all 1000 names map to empty text.
  EXPECT_EQ(table.size(), 1000u);
  EXPECT_TRUE(table.contains(u"DX1000"));
}

}  // namespace
