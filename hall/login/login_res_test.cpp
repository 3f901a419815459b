/*
 * These tests run the skin loader on a real pack and real bitmaps, with a headless form whose
 * controls receive the result. The fixture writes the files, loads the script and creates the
 * form; a test then applies tables by name and reads back rectangles, cell indices or pixels. The
 * script keeps a stack of opened tables that successive calls share, so several tests end by
 * checking that its depth is back at 0. The last test does without the fixture because it needs a
 * load that fails.
 */
#include "hall/login/login_res.h"

#include <gtest/gtest.h>

#include "hall/controls/test_bitmap.h"
#include "hall/res/test_pack.h"
#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

// `Rect` is left, top, width, height: "10,20,100,30" ends up as the edges 10, 20, 110, 50. The raw
// string passes both backslashes on, and the script's own escape turns them into one. `TexWidth`
// is quoted in BTN_NO_HOVER to cover a number written as text.
constexpr const char* kSkinScript = R"(
PLACED = { Rect = "10,20,100,30" }
HALF = { Rect = "10,20" }
FAR_RIGHT = { Rect = "2147483647,0,2147483647,10" }
FAR_LEFT = { Rect = "-99999999999,-5,10,10" }
NO_RECT = { TexFile = "Image\\btn.bmp" }
BG = { Rect = "0,0,40,30", TexFile = "image\\BG.BMP" }
BG_NO_FILE = { Rect = "5,5,10,10" }
BTN_ALL = { Rect = "10,20,100,30", TexFile = "Image\\btn.bmp", TexWidth = 10,
            Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BTN_KEEP_HOVER = { Rect = "50,60,1,1", TexFile = "Image\\btn.bmp", TexWidth = 10,
                   Btn_Normal = 2, Btn_Hover = -1, Btn_Pushed = 3, Btn_Disable = 1 }
BTN_NO_HOVER = { Rect = "0,0,1,1", TexFile = "Image\\btn.bmp", TexWidth = "10", Btn_Normal = 2 }
BTN_NO_FILE = { Rect = "0,0,30,12", TexWidth = 10, Btn_Normal = 1 }
)";

// One colour per cell, in strip order, so the pixel at a button's centre tells which cell was
// drawn.
constexpr ui::Colour kCellColours[4] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}};

// Three buttons, so that three skins can be worn at once; the hidden edit is the control that
// PlaceWindow has to move and show.
const ui::DialogTemplate kForm{u"form",
                               {300, 200},
                               {{1, ui::ControlKind::PushButton, u"确定", {0, 0, 60, 20}, 0},
                                {2, ui::ControlKind::PushButton, u"关闭", {0, 0, 60, 20}, 0},
                                {3, ui::ControlKind::PushButton, u"注册", {0, 0, 60, 20}, 0},
                                {1002, ui::ControlKind::Edit, u"", {1, 2, 3, 4}, ui::kStyleHidden}}};

class LoginResTest : public ::testing::Test {
 protected:
  // The order matters: the backend runs before the form is created, and the pack is written before
  // it is loaded. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    // A strip of four 10 x 8 cells, and a 4 x 3 background.
    ASSERT_TRUE(vxtest::WriteBmp(folder_.path() / "Image" / "btn.bmp", 40, 8,
                                 [](int x, int) { return kCellColours[x / 10]; }));
    ASSERT_TRUE(vxtest::WriteBmp(folder_.path() / "Image" / "bg.bmp", 4, 3,
                                 [](int x, int) { return x == 0 ? ui::kMagenta : ui::kWhite; }));
    ASSERT_TRUE(vxtest::WritePack(folder_.path() / "login.vxp", {{"Login.luac", kSkinScript}}));
    ASSERT_TRUE(skin_.Load(LoginPackPath(), "Login.luac"));
    ASSERT_TRUE(form_.Create(kForm));
  }

  // Declared first and so destroyed last: the folder outlives the skin loader and the form.
  vxtest::TempAppFolder folder_;
  CVXLoginRes skin_;
  ui::Dialog form_;
};

TEST_F(LoginResTest, PlaceWindowMovesSizesAndShowsTheControl) {
  struct Case {
    const char* table;
    ui::Rect expected;
  };
  // The far edge is the near edge plus the size, and both are then limited. In FAR_LEFT, adding 10
  // to -99999999999 changes nothing that matters, so left and right both stop at -(1 << 24) and
  // the width is 0; top -5 plus height 10 gives bottom 5.
  const Case cases[] = {
      {"PLACED", {10, 20, 110, 50}},
      {"HALF", {10, 20, 10, 20}},  // only left and top given: no size rather than a negative one
      // Beyond any screen: kept on the side the skin names, at the farthest pixel, not wrapped around.
      {"FAR_RIGHT", {1 << 24, 0, 1 << 24, 10}},
      {"FAR_LEFT", {-(1 << 24), -5, -(1 << 24), 5}},
  };
  for (const Case& c : cases) {
    ui::ControlRef edit = form_.Control(1002);
    edit.Move({1, 2, 3, 4});
    edit.Show(false);
    // The result is false on success too, so the rectangle and the visibility have to show whether
    // the table was applied.
    EXPECT_FALSE(skin_.PlaceWindow(c.table, edit)) << c.table;
    EXPECT_EQ(edit.GetRect(), c.expected) << c.table;
    EXPECT_TRUE(edit.IsVisible()) << c.table;
  }
  // NOPE fails at opening the table; NO_RECT opens it, finds no place and closes it again. Either
  // way the edit must stay hidden where it was.
  for (const char* table : {"NOPE", "NO_RECT"}) {
    ui::ControlRef edit = form_.Control(1002);
    edit.Move({1, 2, 3, 4});
    edit.Show(false);
    EXPECT_FALSE(skin_.PlaceWindow(table, edit));
    EXPECT_EQ(edit.GetRect(), (ui::Rect{1, 2, 3, 4})) << table;
    EXPECT_FALSE(edit.IsVisible()) << table;
  }
  // A table opened without its matching Pop would leave the depth above 0.
  EXPECT_EQ(skin_.Script().StackDepth(), 0);
}

TEST_F(LoginResTest, ImageSkinLoadsThePictureBelowTheAppFolderAtItsPlace) {
  CVXImage background;
  ASSERT_TRUE(skin_.LoadImageSkin("BG", background));
  EXPECT_EQ(background.GetPlace(), (ui::Rect{0, 0, 40, 30}));
  ASSERT_TRUE(background.HasPicture()) << "the file name matches whatever its letter case";
  // 4 is the bitmap's own width, while the place is 40 wide: loading does not scale the picture.
  EXPECT_EQ(background.Picture()->width(), 4);

  CVXImage noFile;
  // A table without `TexFile` still counts as found: the place is set, 5 + 10 = 15 on both axes,
  // and just the picture is absent.
  EXPECT_TRUE(skin_.LoadImageSkin("BG_NO_FILE", noFile));
  EXPECT_FALSE(noFile.HasPicture());
  EXPECT_EQ(noFile.GetPlace(), (ui::Rect{5, 5, 15, 15}));

  CVXImage missing;
  EXPECT_FALSE(skin_.LoadImageSkin("NOPE", missing));
  EXPECT_EQ(skin_.Script().StackDepth(), 0);
}

TEST_F(LoginResTest, ButtonSkinSetsCellsKeepingThoseAtMinusOneAndZeroForMissingOnes) {
  struct Case {
    const char* table;
    ui::ButtonCells before;
    ui::ButtonCells expected;
  };
  // A new button starts with -1 in its cells. BTN_KEEP_HOVER gives -1 for hover, so the old value
  // stays: -1 in the second row, 3 in the third. BTN_NO_HOVER leaves three fields out, and those
  // read as 0 and replace the -1.
  const Case cases[] = {
      {"BTN_ALL", {}, {0, 1, 2, 3}},
      {"BTN_KEEP_HOVER", {}, {2, -1, 3, 1}},
      {"BTN_KEEP_HOVER", {0, 3, 0, 0}, {2, 3, 3, 1}},
      {"BTN_NO_HOVER", {}, {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    controls::SkinButton button;
    ASSERT_TRUE(button.SubclassWindow(form_.Control(1)));
    button.SetImages(c.before);
    EXPECT_TRUE(skin_.LoadButtonSkin(c.table, button)) << c.table;
    const ui::ButtonCells cells = button.GetImages();
    EXPECT_EQ(cells.normal, c.expected.normal) << c.table;
    EXPECT_EQ(cells.hover, c.expected.hover) << c.table;
    EXPECT_EQ(cells.pushed, c.expected.pushed) << c.table;
    EXPECT_EQ(cells.disabled, c.expected.disabled) << c.table;
  }
  // Not attached to a control, so the placing step is skipped, and the missing table returns
  // before a cell is set.
  controls::SkinButton unskinned;
  EXPECT_FALSE(skin_.LoadButtonSkin("NOPE", unskinned));
  EXPECT_EQ(unskinned.GetImages().normal, -1);
  EXPECT_EQ(skin_.Script().StackDepth(), 0);
}

TEST_F(LoginResTest, SkinnedButtonsShowTheirCellByStateAndSizeToOneCell) {
  controls::SkinButton all;
  controls::SkinButton keepHover;
  controls::SkinButton noHover;
  ASSERT_TRUE(all.SubclassWindow(form_.Control(1)));
  ASSERT_TRUE(keepHover.SubclassWindow(form_.Control(2)));
  ASSERT_TRUE(noHover.SubclassWindow(form_.Control(3)));
  skin_.LoadButtonSkin("BTN_ALL", all);
  skin_.LoadButtonSkin("BTN_KEEP_HOVER", keepHover);
  skin_.LoadButtonSkin("BTN_NO_HOVER", noHover);

  // The table asks for 100 x 30, but the image list sizes the button to a cell afterwards: 10 + 10
  // = 20 and 20 + 8 = 28.
  EXPECT_EQ(form_.Control(1).GetRect(), (ui::Rect{10, 20, 20, 28})) << "placed, then one 10 x 8 cell";
  EXPECT_EQ(form_.Control(2).GetRect(), (ui::Rect{50, 60, 60, 68}));

  struct Case {
    int id;
    int normal;
    int hovered;
  };
  // Button 2 has hover -1 and goes on showing its normal cell 2; button 3 has no hover field,
  // which reads as 0, so hovering shows cell 0.
  const Case cases[] = {{1, 0, 1}, {2, 2, 2}, {3, 2, 0}};
  for (const Case& c : cases) {
    const ui::ControlRef button = form_.Control(c.id);
    EXPECT_EQ(button.ShownCell(), c.normal) << c.id;
    ui::test::MouseMove(form_.handle(), button.GetRect().centre());
    EXPECT_EQ(button.ShownCell(), c.hovered) << c.id;
    const ui::Surface pixels = ui::test::Pixels(form_.handle());
    const ui::Point centre = button.GetRect().centre();
    EXPECT_EQ(pixels.Pixel(centre.x, centre.y), kCellColours[c.hovered]) << c.id;
    // Ends the hover, so that the next round starts with the mouse over no button.
    ui::test::MouseLeave(form_.handle());
  }
  form_.Control(1).Enable(false);
  EXPECT_EQ(form_.Control(1).ShownCell(), 3);
}

TEST_F(LoginResTest, AButtonWithoutItsFileKeepsItsTextAndPlace) {
  controls::SkinButton button;
  ASSERT_TRUE(button.SubclassWindow(form_.Control(1)));
  // True because the table exists. With no strip there is no cell to size to, so the button keeps
  // the 30 x 12 of its `Rect`.
  EXPECT_TRUE(skin_.LoadButtonSkin("BTN_NO_FILE", button));
  EXPECT_EQ(button.ImageList(), nullptr);
  EXPECT_EQ(form_.Control(1).GetRect(), (ui::Rect{0, 0, 30, 12}));
  EXPECT_EQ(form_.Control(1).Text(), u"确定");
}

TEST(LoginRes, AMissingPackOrEntryLeavesEverySkinCallWithoutATable) {
  vxtest::TempAppFolder folder;
  // The pack itself is good, so the second load below can fail for its entry name alone.
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp", {{"Login.luac", kSkinScript}}));
  CVXImage image;
  CVXLoginRes noPack;
  EXPECT_FALSE(noPack.Load(folder.Wide("none.vxp"), "Login.luac"));
  EXPECT_FALSE(noPack.LoadImageSkin("BG", image));
  CVXLoginRes noEntry;
  EXPECT_FALSE(noEntry.Load(LoginPackPath(), "reg.luac"));
  EXPECT_FALSE(noEntry.LoadImageSkin("BG", image));
  // Load returned before running a script, so there is no state, and opening a table fails without
  // one.
  EXPECT_FALSE(noEntry.Script().HasState());
}

}  // namespace
