#include "hall/controls/check_button.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckButton, LayoutPutsTheBoxBesideTheCaptionCentredAtTheFontHeight) {
  struct Case {
    ui::Rect item;
    int fontHeight;
    bool leftText;
    ui::Rect box;
    ui::Rect caption;
  };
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

TEST(CheckButton, DrawsAFramedBoxWithAMarkWhenChecked) {
  CVXCheckButton button;
  ui::Surface target(40, 20);
  target.Fill(ui::kMagenta);
  const ui::Rect item{0, 0, 40, 20};
  {
    ui::Canvas canvas(target);
    button.DrawItem(canvas, item, 12, false, true);
  }
  EXPECT_EQ(target.Pixel(6, 10), ui::kWhite) << "unchecked: an empty box";
  EXPECT_EQ(target.Pixel(30, 2), ui::kMagenta) << "the background stays";
  button.SetChecked(true);
  {
    ui::Canvas canvas(target);
    button.DrawItem(canvas, item, 12, false, true);
  }
  EXPECT_EQ(target.Pixel(6, 10), ui::kBlack);
}

}  // namespace
