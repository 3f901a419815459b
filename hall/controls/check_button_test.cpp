/*
 * Checks the check button in three ways: its layout as pure arithmetic, its state through presses
 * and releases, and its painting by reading single pixels. The painting tests use a button that is
 * not attached, so only the box is drawn and no caption can disturb the pixels. The repaint test
 * needs a real control and therefore starts the headless backend and a dialog.
 */
#include "hall/controls/check_button.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

TEST(CheckButton, LayoutPutsTheBoxBesideTheCaptionCentredAtTheFontHeight) {
  struct Case {
    ui::Rect item;
    int fontHeight;
    bool leftText;
    ui::Rect box;
    ui::Rect caption;
  };
  // In the first case a height of 12 in 20 starts at y 4, and the caption starts at 12 + 5 = 17.
  // In the last case 17 lies beyond the item, so the caption starts and ends at 8, while the box
  // keeps its full 12 pixels.
  const Case cases[] = {
      {{0, 0, 100, 20}, 12, false, {0, 4, 12, 16}, {17, 4, 100, 16}},
      {{0, 0, 100, 20}, 12, true, {88, 4, 100, 16}, {0, 4, 83, 16}},
      {{10, 10, 110, 21}, 12, false, {10, 10, 21, 21}, {26, 10, 110, 21}},  // cut to the item's height
      {{0, 0, 8, 20}, 12, false, {0, 4, 12, 16}, {8, 4, 8, 16}},            // no room left for the caption
  };
  for (const Case& c : cases) {
    const auto layout = CVXCheckButton::ComputeLayout(c.item, c.fontHeight, c.leftText);
    EXPECT_EQ(layout.box, c.box) << c.item.left << "," << c.item.right << " left text " << c.leftText;
    EXPECT_EQ(layout.caption, c.caption) << c.item.left << "," << c.item.right << " left text " << c.leftText;
  }
}

// A press alone must not change the check; two full clicks bring it back to unchecked.
TEST(CheckButton, StartsTransparentWhiteUncheckedAndAReleaseFlipsTheCheck) {
  CVXCheckButton button;
  EXPECT_TRUE(button.IsTransparent());
  EXPECT_EQ(button.TextColour(), ui::kWhite);
  EXPECT_FALSE(button.IsChecked());
  button.OnLButtonDown();
  EXPECT_TRUE(button.IsPressed());
  EXPECT_FALSE(button.IsChecked());
  button.OnLButtonUp();
  EXPECT_FALSE(button.IsPressed());
  EXPECT_TRUE(button.IsChecked());
  button.OnLButtonDown();
  button.OnLButtonUp();
  EXPECT_FALSE(button.IsChecked());
}

TEST(CheckButton, TheReleaseRepaintsTheButton) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  const ui::Rect place{10, 20, 90, 36};
  const ui::DialogTemplate layout{u"form", {120, 60}, {{1001, ui::ControlKind::CheckBox, u"同意", place, 0}}};
  ui::Dialog form;
  ASSERT_TRUE(form.Create(layout));
  CVXCheckButton button;
  ASSERT_TRUE(button.Attach(form.Control(1001)));
  // Empties what creating and attaching may have invalidated, so the next two reads show the
  // effect of the press and of the release alone.
  ui::test::TakeInvalidated(form.handle());
  button.OnLButtonDown();
  EXPECT_TRUE(ui::test::TakeInvalidated(form.handle()).empty()) << "a press changes nothing drawn";
  button.OnLButtonUp();
  EXPECT_EQ(ui::test::TakeInvalidated(form.handle()), std::vector<ui::Rect>{place}) << "the check flipped";
}

TEST(CheckButton, DrawsAFramedBoxWithAMarkWhenChecked) {
  CVXCheckButton button;
  ui::Surface target(40, 20);
  // Magenta appears in none of the button's colours, so a pixel still magenta was not painted.
  target.Fill(ui::kMagenta);
  const ui::Rect item{0, 0, 40, 20};
  {
    ui::Canvas canvas(target);
    button.DrawItem(canvas, item, 12, false, true);
  }
  // The box covers x 0 to 11 and y 4 to 15, and its mark x 3 to 8 and y 7 to 12, so this point
  // shows the fill when unchecked and the mark when checked.
  EXPECT_EQ(target.Pixel(6, 10), ui::kWhite) << "unchecked: an empty box";
  EXPECT_EQ(target.Pixel(30, 2), ui::kMagenta) << "the background stays";
  button.SetChecked(true);
  {
    ui::Canvas canvas(target);
    button.DrawItem(canvas, item, 12, false, true);
  }
  EXPECT_EQ(target.Pixel(6, 10), ui::kBlack);
}

TEST(CheckButton, TheStandardBoxIsSunkenAndTheFlatStyleDrawsOneLine) {
  // The box of a 12-pixel font in a 40 x 20 item: x 0 to 11, y 4 to 15.
  const ui::Colour shadow{128, 128, 128}, darkShadow{64, 64, 64}, light{212, 208, 200};
  // The points go from the outer corner inwards: 0,4 and 11,15 lie on the outer line, 1,5 and
  // 10,14 on the second line, and 2,6 is the first pixel of the fill. In the flat style the second
  // line is already fill.
  const struct {
    bool flat;
    ui::Point at;
    ui::Colour colour;
  } cases[] = {
      {false, {0, 4}, shadow},  {false, {1, 5}, darkShadow}, {false, {11, 15}, ui::kWhite},
      {false, {10, 14}, light}, {false, {2, 6}, ui::kWhite}, {true, {0, 4}, shadow},
      {true, {11, 15}, shadow}, {true, {1, 5}, ui::kWhite},  {true, {10, 14}, ui::kWhite},
  };
  for (const auto& c : cases) {
    CVXCheckButton button;
    button.SetFlat(c.flat);
    ui::Surface target(40, 20);
    target.Fill(ui::kMagenta);
    {
      ui::Canvas canvas(target);
      button.DrawItem(canvas, {0, 0, 40, 20}, 12, false, true);
    }
    EXPECT_EQ(target.Pixel(c.at.x, c.at.y), c.colour)
        << "flat " << c.flat << " at " << c.at.x << "," << c.at.y;
  }
}

}  // namespace
