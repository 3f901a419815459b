/*
 * Runs tables of integer points through the two geometry functions and compares each answer with
 * the one written in the row. Every row carries a text that is printed on a mismatch, which tells
 * the failing row from its neighbours. The functions keep no state, so the order of the rows does
 * not matter.
 */
#include "hall/media/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(GeometryTest, SegmentsMeetWhenTheyShareAPoint) {
  const struct {
    const char* what;
    GeoPoint p1, p2, p3, p4;
    bool meet;
  } cases[] = {
      {"crossing diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"a common end point", {0, 0}, {10, 0}, {10, 0}, {20, 5}, true},
      {"collinear, apart (the box test)", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false},
      {"collinear, overlapping", {0, 0}, {4, 4}, {2, 2}, {6, 6}, true},
      {"one ends on the other", {0, 0}, {10, 0}, {5, 0}, {5, 9}, true},
      {"boxes overlap, lines do not meet", {0, 0}, {10, 10}, {1, 0}, {10, 8}, false},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
  };
  // The row with overlapping boxes is decided by the first product: Cross(p1, p2, p4) = 10*8 -
  // 10*10 = -20, Cross(p1, p3, p2) = 10, and -200 is below 0.
  for (const auto& c : cases) {
    EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.meet) << c.what;
  }
}

TEST(GeometryTest, LinesCrossAtAPointCutTowardsZero) {
  const struct {
    const char* what;
    GeoPoint p1, p2, p3, p4;
    std::optional<GeoPoint> crossing;
  } cases[] = {
      {"diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, GeoPoint{5, 5}},
      {"at (1.5, 0.5)", {0, 0}, {3, 1}, {0, 1}, {3, 0}, GeoPoint{1, 0}},
      {"at x = 0", {0, -5}, {0, 5}, {-3, 2}, {3, 2}, GeoPoint{0, 2}},
      {"negative coordinates cut up", {0, 0}, {-3, -1}, {0, -1}, {-3, 0}, GeoPoint{-1, 0}},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, std::nullopt},
      {"the same line", {0, 0}, {1, 1}, {2, 2}, {3, 3}, std::nullopt},
      {"two equal points", {4, 4}, {4, 4}, {0, 1}, {3, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<GeoPoint> crossing = LineCrossing(c.p1, c.p2, c.p3, c.p4);
    // Ends the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(crossing.has_value(), c.crossing.has_value()) << c.what;
    if (crossing) {
      EXPECT_EQ(crossing->x, c.crossing->x) << c.what;
      EXPECT_EQ(crossing->y, c.crossing->y) << c.what;
    }
  }
}

}  // namespace
