/*
 * Checks the value classes against hand-worked results and the random helpers against their
 * bounds. The value cases build their objects directly, so they need no engine or window. The
 * random case seeds the shared generator before its first draw and then repeats the draws, since
 * one draw could not show that both ends of a range are reached.
 */
#include "libs/2dengine/value_types.h"

#include <gtest/gtest.h>

#include <numbers>

#include "libs/2dengine/random.h"

namespace {

// Clear leaves the old edges 5 and 6 in place, so this also shows that they no longer count.
TEST(ValueTypesTest, RectEncapsulateStartsFromTheFirstPointAfterClear) {
  CVXRect rect(5, 5, 6, 6);
  rect.Clear();
  rect.Encapsulate(10, 20);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.bottom, 20);
  EXPECT_EQ(rect.GetWidth(), 0);
  rect.Encapsulate(-2, 30);
  rect.Encapsulate(4, 25);
  EXPECT_EQ(rect.left, -2);
  EXPECT_EQ(rect.right, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.bottom, 30);
  EXPECT_EQ(rect.GetHeight(), 10);
  EXPECT_TRUE(rect.Contains(0, 20));
  EXPECT_FALSE(rect.Contains(10, 25));  // right and bottom edges are outside
}

TEST(ValueTypesTest, HardwareColourClampsEveryChannel) {
  struct Case {
    CVXColor color;
    std::uint32_t argb;
  };
  // In the second row 0.5 becomes 127.5, and the rounding half makes it 128, or 0x80.
  const Case cases[] = {
      {{1, 0, 0, 1}, 0xFFFF0000},
      {{0, 0.5f, 1, 0.5f}, 0x800080FF},
      // Slightly above 1 must not carry into the next channel; below 0 must not wrap.
      {{1.01f, 1.2f, -0.1f, 1.5f}, 0xFFFFFF00},
      {{0, 0, 0, -3}, 0x00000000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color.GetHWColor(), c.argb);
  EXPECT_EQ(CVXColor(0x12345678).GetHWColor(), 0x12345678u);
}

TEST(ValueTypesTest, VectorNormalizeAndAngle) {
  CVXVector v(3, 4);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  CVXVector zero;
  zero.Normalize();
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_FLOAT_EQ(CVXVector(0, 1).Angle(), std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(CVXVector(-1, 0).Angle(), std::numbers::pi_v<float>);
  EXPECT_NEAR(CVXVector(1, 0).Angle(CVXVector(0, 5)), std::numbers::pi_v<float> / 2, 1e-6);
}

// Integer ranges include both ends and accept them in either order; float ranges leave the upper
// end out.
TEST(RandomTest, StaysInsideItsRange) {
  CVXRandom::Random_Seed(7);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const int n = CVXRandom::Random_Int(3, 6);
    ASSERT_GE(n, 3);
    ASSERT_LE(n, 6);
    sawLow |= n == 3;
    sawHigh |= n == 6;
    const int reversed = CVXRandom::Random_Int(6, 3);
    ASSERT_GE(reversed, 3);
    ASSERT_LE(reversed, 6);
    const float f = CVXRandom::Random_Float(-2, 2);
    ASSERT_GE(f, -2);
    ASSERT_LT(f, 2);
  }
  EXPECT_TRUE(sawLow && sawHigh);
  EXPECT_EQ(CVXRandom::Random_Float(1.5f, 1.5f), 1.5f);
}

}  // namespace
