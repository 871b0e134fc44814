/*
 * Checks that TodayText keeps to ten characters for short and overlong years alike, and that
 * SystemDate gives a plausible day.
 */
#include "files/clock.h"

#include <gtest/gtest.h>

namespace kavlor {
namespace {

TEST(TodayTextTest, MonthDayYear) {
  static const struct {
    const char* name;
    CalendarDate date;
    std::string_view want;
  } cases[] = {
      {"leading zeros", {3, 5, 1995}, "03-05-1995"},
      {"two-digit month", {12, 1, 2001}, "12-01-2001"},
      {"last day of the year", {12, 31, 1999}, "12-31-1999"},
      {"after 2099", {1, 1, 2100}, "01-01-2100"},
      {"beyond 9999 keeps the last four digits", {6, 15, 12345}, "06-15-2345"},
      {"short year is zero-filled", {6, 15, 800}, "06-15-0800"},
  };
  for (const auto& c : cases) {
    Text text = TodayText(c.date);
    EXPECT_EQ(text, c.want) << c.name;
    EXPECT_EQ(text.size(), 10u) << c.name;
  }
}

// The lowest year accepted also tells a real reading from the 1980 that a default CalendarDate
// carries. A machine whose clock is set before 2020 fails here.
TEST(SystemDateTest, GivesACalendarDay) {
  CalendarDate today = SystemDate();
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
  EXPECT_GE(today.year, 2020);
}

}  // namespace
}  // namespace kavlor
