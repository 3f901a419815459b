/*
 * Checks that the cascading region lists and the name-to-code maps stay right as choices change.
 * RegionForm wires a RegionLists to three real combo boxes on the headless window kit, so a
 * selection travels through OnCommand into the next refill just as on a live form. Each test
 * writes or leaves out a pack in a temporary folder, creates the form, and then compares the combo
 * contents and the recorded codes.
 */
#include "hall/login/region_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "hall/res/test_pack.h"
#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

// Both provinces hold a city named 新城 with different codes, which is what exercises the first-wins
// maps. The last entry is a string, not a table, and the expected lists show that it is passed
// over.
constexpr const char* kProvinces = R"(
PROVINCE_LIST = {
  { NAME = "广东", CODE = "44", CITY = {
      { NAME = "广州", CODE = "4401", CITY = { { NAME = "天河", CODE = "440106" }, { NAME = "越秀", CODE = "440104" } } },
      { NAME = "新城", CODE = "4499", CITY = { { NAME = "甲区", CODE = "449901" } } } } },
  { NAME = "湖南", CODE = "43", CITY = {
      { NAME = "长沙", CODE = "4301", CITY = { { NAME = "岳麓", CODE = "430104" } } },
      { NAME = "新城", CODE = "4399", CITY = { { NAME = "乙区", CODE = "439901" } } } } },
  "not a province",
}
)";

using Items = std::vector<std::u16string>;

// The registration form's three lists, refilled as the form does on their commands.
class RegionForm : public ui::Dialog {
 public:
  explicit RegionForm(std::u16string pack) : lists(std::move(pack)) {}
  login::RegionLists lists;

 protected:
  // One call is enough to fill all three lists, since each fill refills the ones below it.
  bool OnInitDialog() override {
    lists.FillProvinces(handle());
    return true;
  }
  // The county list needs no case of its own, because nothing hangs below it.
  void OnCommand(int id, int) override {
    if (id == kProvinceCombo) lists.FillCities(handle());
    if (id == kCityCombo) lists.FillCounties(handle());
  }
};

const ui::DialogTemplate kForm{u"reg",
                               {300, 200},
                               {{kProvinceCombo, ui::ControlKind::DropDownList, u"", {0, 0, 80, 20}, 0},
                                {kCityCombo, ui::ControlKind::DropDownList, u"", {0, 30, 80, 50}, 0},
                                {kCountyCombo, ui::ControlKind::DropDownList, u"", {0, 60, 80, 80}, 0}}};

class RegionListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::Start(ui::Backend::Headless)); }

  // A filled list must have item 0 selected, and an empty one reports -1.
  static void ExpectList(const RegionForm& form, int id, const Items& items) {
    const ui::ControlRef combo = form.Control(id);
    EXPECT_EQ(combo.Items(), items) << id;
    EXPECT_EQ(combo.Selection(), items.empty() ? -1 : 0) << id;
  }

  vxtest::TempAppFolder folder_;
};

TEST_F(RegionListsTest, EachChoiceRefillsTheListsBelowWithTheirFirstItemSelected) {
  ASSERT_TRUE(vxtest::WritePack(folder_.path() / "login.vxp", {{"ProvinceList.luac", kProvinces}}));
  RegionForm form(folder_.Wide("login.vxp"));
  ASSERT_TRUE(form.Create(kForm));
  ExpectList(form, kProvinceCombo, {u"广东", u"湖南"});
  ExpectList(form, kCityCombo, {u"广州", u"新城"});
  ExpectList(form, kCountyCombo, {u"天河", u"越秀"});

  ui::test::Select(form.handle(), kProvinceCombo, 1);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(form.Control(kProvinceCombo).Items(), (Items{u"广东", u"湖南"}));
  EXPECT_EQ(form.Control(kProvinceCombo).Selection(), 1);
  ExpectList(form, kCityCombo, {u"长沙", u"新城"});
  ExpectList(form, kCountyCombo, {u"岳麓"});

  // City 1 of 湖南 is its own 新城, so 乙区 must appear although the map below answers 4499, the code of
  // the 新城 in 广东.
  ui::test::Select(form.handle(), kCityCombo, 1);
  ui::test::PumpUntilIdle();
  EXPECT_EQ(form.Control(kCountyCombo).Items(), (Items{u"乙区"}));

  const auto& lists = form.lists;
  EXPECT_EQ(lists.Provinces(), (RegionMap{{u"广东", u"44"}, {u"湖南", u"43"}}));
  // Both provinces have a 新城; the one shown first keeps its code.
  EXPECT_EQ(login::RegionLists::CodeOf(lists.Cities(), u"新城"), u"4499");
  EXPECT_EQ(login::RegionLists::CodeOf(lists.Cities(), u"长沙"), u"4301");
  EXPECT_EQ(login::RegionLists::CodeOf(lists.Counties(), u"乙区"), u"439901");
  EXPECT_EQ(login::RegionLists::CodeOf(lists.Counties(), u"天河"), u"440106");
  // 甲区 lies under the 新城 of 广东, and that city was never selected while 广东 was, so its counties
  // were never passed.
  EXPECT_EQ(login::RegionLists::CodeOf(lists.Counties(), u"甲区"), u"") << "never shown";
}

// No pack is written, so the read fails and must leave lists and maps empty without stopping the
// form from being created.
TEST_F(RegionListsTest, WithoutTheListEveryComboStaysEmpty) {
  RegionForm form(folder_.Wide("none.vxp"));
  ASSERT_TRUE(form.Create(kForm));
  for (const int id : {kProvinceCombo, kCityCombo, kCountyCombo}) ExpectList(form, id, {});
  EXPECT_TRUE(form.lists.Provinces().empty());
  EXPECT_EQ(login::RegionLists::CodeOf(form.lists.Cities(), u"广州"), u"");
}

}  // namespace
