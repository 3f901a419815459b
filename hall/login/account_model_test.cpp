/*
 * Checks the account model by writing and reading a real config.db in a temporary folder. The
 * model and the shared application object each hold part of what is stored, so the first test
 * saves through one model, changes the application's login fields and loads through a second. The
 * other test covers stores that are discarded, cannot be opened or were never named.
 */
#include "hall/login/account_model.h"

#include <gtest/gtest.h>

#include "hall/core/app.h"
#include "hall/core/store_file.h"
#include "platform/test_folder.h"

namespace {

template <std::size_t N>
std::array<char16_t, N> Fixed(std::u16string_view text) {
  // Starts all zero, so the units after the text compare equal to a zero-filled slot. The text
  // must fit in N: a 32-character digest leaves one zero in 33.
  std::array<char16_t, N> out{};
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

TEST(LoginEvent, SavedAccountsComeBackIntoModelAndApp) {
  platform::testing::TempFolder folder;
  const std::u16string path = folder.path().u16string() + u"/config.db";
  CVXApp& app = *GetApp();

  CVXLoginEvent first;
  ASSERT_TRUE(first.LoadAccounts(path));  // no store yet: created empty, nothing loaded
  first.kind0Names = {u"player01", u"abc", u"player02"};
  first.savePassword = 1;
  first.autoLogin = 1;
  first.serverName = Fixed<16>(u"DX1");
  first.serverIndex = 1;
  app.loginKind = 0;
  app.userName = Fixed<13>(u"player01");
  app.passwordDigest = Fixed<33>(u"e14fcd72fc01736928c70c08a0328de5");
  ASSERT_TRUE(first.SaveAccounts());
  // Each name takes 26 bytes, so all three are written; "abc" is dropped only on loading, which is
  // why two come back.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "config.db"), 148u + 3 * 26u);

  // Different values here make sure that the later expectations are met by loading alone.
  app.loginKind = 1;
  app.userName = {};
  app.passwordDigest = {};
  CVXLoginEvent second;
  ASSERT_TRUE(second.LoadAccounts(path));
  EXPECT_EQ(second.kind0Names, (std::vector<std::u16string>{u"player01", u"player02"}));
  EXPECT_TRUE(second.kind1Names.empty());
  EXPECT_EQ(second.savePassword, 1);
  EXPECT_EQ(second.autoLogin, 1);
  EXPECT_EQ(second.serverName, Fixed<16>(u"DX1"));
  EXPECT_EQ(second.serverIndex, 1);
  EXPECT_EQ(app.loginKind, 0);
  EXPECT_EQ(app.userName, Fixed<13>(u"player01"));
  EXPECT_EQ(app.passwordDigest, Fixed<33>(u"e14fcd72fc01736928c70c08a0328de5"));

  // Loading again does not repeat the remembered names.
  ASSERT_TRUE(second.LoadAccounts(path));
  EXPECT_EQ(second.kind0Names.size(), 2u);
}

TEST(LoginEvent, OldLayoutIsDiscardedAndUnopenableStoreFails) {
  platform::testing::TempFolder folder;
  // The lengths are 6 plus 0, 1 and 2 times 26.
  for (std::size_t length : {6u, 32u, 58u}) {
    const std::filesystem::path file = folder.Write("config.db", std::string(length, 'q'));
    CVXLoginEvent model;
    model.savePassword = 3;
    ASSERT_TRUE(model.LoadAccounts(file.u16string()));
    EXPECT_FALSE(std::filesystem::exists(file)) << length;
    EXPECT_EQ(model.savePassword, 3);
  }
  CVXLoginEvent model;
  EXPECT_FALSE(model.LoadAccounts(folder.path().u16string() + u"/no/such/config.db"));
  // No load has set a path, so there is nowhere to save.
  EXPECT_FALSE(CVXLoginEvent().SaveAccounts());
}

}  // namespace
