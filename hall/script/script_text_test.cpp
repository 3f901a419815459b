/*
 * Checks the scripts' text cutting and masking and their date arithmetic, mostly through tables of
 * inputs with the results expected. The date test converts through the machine's local time zone,
 * so it compares differences and round trips instead of fixed points.
 */
#include <gtest/gtest.h>

#include "hall/script/script_text.h"
#include "hall/script/script_time.h"

namespace {

TEST(ScriptTextTest, SubCountsUnitsFromOne) {
  const struct {
    std::u16string_view text;
    std::int32_t first, last;
    std::u16string_view part;
  } cases[] = {
      {u"abcdef", 2, 4, u"bcd"},    {u"abcdef", 1, 6, u"abcdef"},
      {u"abcdef", 0, 3, u""},       {u"abcdef", 9, 3, u"abc"},
      {u"abcdef", 3, 99, u"cdef"},  {u"abcdef", 2, -1, u""},
      {u"你好世界", 2, 3, u"好世"}, {u"", 1, 1, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_text::Sub(c.text, c.first, c.last), c.part) << c.first << " " << c.last;
  }
}

TEST(ScriptTextTest, MaskReplacesEveryOccurrence) {
  const struct {
    std::u16string_view text, word, masked;
  } cases[] = {
      {u"你好世界", u"世界", u"你好**"}, {u"aaaa", u"aa", u"****"}, {u"abab", u"", u"abab"},
      {u"a**b", u"**", u"a**b"},         {u"xaax", u"a", u"x**x"},  {u"*a*a", u"*a", u"****"},
  };
  // In "*a*a" the first pass leaves "***a", which holds "*a" again at index 2; only a second pass
  // gives "****".
  for (const auto& c : cases) EXPECT_EQ(script_text::Mask(c.text, c.word), c.masked);
}

TEST(ScriptTimeTest, DifferencesAndDaysAcrossMonthAndYearEnds) {
  using script_time::DateFields;
  // The third field is the day of the week, which PointOf ignores, so the inputs leave it 0.
  const DateFields jan1{2013, 1, 0, 1, 0, 0, 0, 0}, jan2{2013, 1, 0, 2, 0, 0, 0, 0};
  const auto later = script_time::Split(script_time::PointOf(jan2), script_time::PointOf(jan1));
  EXPECT_EQ(later.order, 1);
  EXPECT_EQ(later.days, 1);
  EXPECT_EQ(later.total, 86400);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds; as the first point is the earlier one, each
  // part comes out negative.
  const auto earlier = script_time::Split(script_time::PointOf(jan1) - 3725, script_time::PointOf(jan1));
  EXPECT_EQ(earlier.order, 2);
  EXPECT_EQ(earlier.hours, -1);
  EXPECT_EQ(earlier.minutes, -2);
  EXPECT_EQ(earlier.seconds, -5);

  // Results carry the computed day of the week, Sunday being 0: 1 March 2013 is a Friday, 5. The
  // 999 milliseconds of the last case are dropped, not rounded up.
  const struct {
    DateFields date;
    std::int64_t plusSeconds;
    DateFields result;
  } cases[] = {
      {{2013, 2, 0, 28, 12, 0, 0, 0}, 86400, {2013, 3, 5, 1, 12, 0, 0, 0}},
      {{2012, 2, 0, 28, 12, 0, 0, 0}, 86400, {2012, 2, 3, 29, 12, 0, 0, 0}},
      {{2013, 12, 0, 31, 23, 59, 59, 999}, 1, {2014, 1, 3, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_time::DateOf(script_time::PointOf(c.date) + c.plusSeconds), c.result);
  }
  // Dates out of the calendar's range count as the point 0, also when fields beyond their ranges carry the
  // year out of it.
  for (const DateFields& outside :
       {DateFields{1899, 12, 0, 31, 0, 0, 0, 0}, DateFields{2013, INT32_MIN, 0, 1},
        DateFields{2013, INT32_MAX, 0, 1}, DateFields{2013, 1, 0, INT32_MIN}}) {
    EXPECT_EQ(script_time::PointOf(outside), 0) << outside[0] << "-" << outside[1] << "-" << outside[3];
  }
}

}  // namespace
