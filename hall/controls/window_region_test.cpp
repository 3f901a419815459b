/*
 * Checks the region code on tiny pictures written as rows of text. RegionFromPixels is tested
 * directly for its runs and its exact colour match, then SkinRegion for joining several placed
 * pictures. The order of the rectangles is part of each comparison.
 */
#include "hall/controls/window_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/image.h"

namespace {

// Rows of a picture: 'M' is magenta, '#' black.
ui::Surface Picture(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // the first.
  ui::Surface surface(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  ui::Canvas canvas(surface);
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      canvas.FillRect({x, y, x + 1, y + 1}, rows[y][x] == 'M' ? ui::kMagenta : ui::kBlack);
    }
  }
  return surface;
}

TEST(WindowRegion, RunsOfNonKeyPixelsRowByRow) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<ui::Rect> expected;
  };
  // Equal runs in neighbouring rows are not merged: "no key" gives two rectangles, each one pixel
  // high. A right edge is exclusive, so in "#M#M##" the last run is 4 to 6.
  const Case cases[] = {
      {"all key", {"MMM", "MMM"}, {}},
      {"no key", {"###", "###"}, {{0, 0, 3, 1}, {0, 1, 3, 2}}},
      {"rounded corners", {"M##M", "####", "M##M"}, {{1, 0, 3, 1}, {0, 1, 4, 2}, {1, 2, 3, 3}}},
      {"two runs in a row", {"#M#M##"}, {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 6, 1}}},
      {"empty row between", {"##", "MM", "#M"}, {{0, 0, 2, 1}, {0, 2, 1, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionFromPixels(Picture(c.rows), ui::kMagenta), c.expected) << c.name;
  }
}

TEST(WindowRegion, NearKeyColoursBelongToTheWindow) {
  ui::Surface surface(2, 1);
  ui::Canvas canvas(surface);
  // One step of red away from the key is enough to count as window, since colours are compared
  // exactly.
  canvas.FillRect({0, 0, 1, 1}, ui::Colour{254, 0, 255});
  canvas.FillRect({1, 0, 2, 1}, ui::kMagenta);
  EXPECT_EQ(RegionFromPixels(surface, ui::kMagenta), (std::vector<ui::Rect>{{0, 0, 1, 1}}));
}

TEST(WindowRegion, SkinRegionIsTheUnionOfThePicturesWithoutTheirKeyPixels) {
  auto background = std::make_shared<ui::Image>(Picture({"M###", "####", "###M"}));
  auto overlay = std::make_shared<ui::Image>(Picture({"#M"}));
  CVXImage back;
  CVXImage over;
  back.Setup(background, {0, 0, 4, 3});
  over.Setup(overlay, {4, 1, 6, 2});  // beyond the background: it widens the shape
  // In row 1 the background covers 0 to 4 and the overlay adds pixel 4, which join into one run 0
  // to 5. Pixel 5 is the overlay's key colour and stays outside.
  const auto region = SkinRegion({6, 3}, {&back, &over}, ui::kMagenta);
  EXPECT_EQ(region, (std::vector<ui::Rect>{{1, 0, 4, 1}, {0, 1, 5, 2}, {0, 2, 3, 3}}));

  CVXImage none;
  // A CVXImage that was never set up draws nothing, so the scratch surface holds only the key
  // colour.
  EXPECT_TRUE(SkinRegion({6, 3}, {&none}, ui::kMagenta).empty()) << "no picture, no shape";
  EXPECT_TRUE(SkinRegion({0, 0}, {&back}, ui::kMagenta).empty());
}

}  // namespace
