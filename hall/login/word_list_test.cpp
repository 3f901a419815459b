/*
 * Runs HasSensitiveWord against packs written for each test, covering where a word may stand,
 * which list items count as words, and what a missing list or an empty word means.
 */
#include "hall/login/word_list.h"

#include <gtest/gtest.h>

#include "hall/res/test_pack.h"

namespace {

TEST(WordList, AForbiddenWordAnywhereInTheNicknameIsFound) {
  vxtest::TempAppFolder folder;
  // At 300 letters the word reads as empty UTF-16 text while its ANSI form is not empty, and that
  // difference makes the search skip it.
  const std::string longWord(300, 'z');
  ASSERT_TRUE(vxtest::WritePack(
      folder.path() / "login.vxp",
      {{"CharList.luac", "CHARLIST = { '坏蛋', 'bad', 123, true, {}, '" + longWord + "' }"}}));
  const std::u16string pack = folder.Wide("login.vxp");
  struct Case {
    std::u16string nickname;
    bool forbidden;
  };
  const Case cases[] = {
      {u"坏蛋大王", true},                                            // at the start
      {u"大坏蛋王", true},                                            // in the middle
      {u"大王坏蛋", true},                                            // at the end
      {u"坏人好蛋", false}, {u"verybad", true}, {u"veryBad", false},  // letter case counts
      {u"no123no", true},                                             // numbers are words too
      {u"truely", false},                                             // a boolean is no word
      {u"zzzz", false},  // a word too long to read forbids nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasSensitiveWord(pack, c.nickname), c.forbidden)
        << std::string(c.nickname.begin(), c.nickname.end());
  }
}

TEST(WordList, WithoutAListNothingIsForbiddenAndAnEmptyWordForbidsAll) {
  vxtest::TempAppFolder folder;
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp", {{"CharList.luac", "CHARLIST = { 'x', '' }"}}));
  // This pack holds an empty word too, but under reg.luac. The false result below therefore shows
  // that the entry name decides, since the same list in CharList.luac would forbid every nickname.
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "other.vxp", {{"reg.luac", "CHARLIST = { '' }"}}));
  EXPECT_TRUE(HasSensitiveWord(folder.Wide("login.vxp"), u"玩家一号"));
  EXPECT_FALSE(HasSensitiveWord(folder.Wide("other.vxp"), u"玩家一号"));
  EXPECT_FALSE(HasSensitiveWord(folder.Wide("none.vxp"), u"玩家一号"));
}

}  // namespace
