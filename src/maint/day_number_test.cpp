/*
 * Checks the two ways a date becomes a day number, and the choice of century between them.
 * DayNumber is held to sums written out by hand, and its results then serve as the expected values
 * for LogOnDayNumber, so an error in the first can show up in the tests of both. Bad input is told
 * apart by function: DayNumber gives 0 or throws, while LogOnDayNumber gives no value.
 */
#include "maint/day_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/failure.h"

namespace kavlor {
namespace {

TEST(DayNumberTest, CountsDaysWithoutLeapDays) {
  // The sums are year times 365, the days before the month, and the day: June has 31 + 28 + 31 +
  // 30 + 31 = 151 days before it. A slash anywhere rules out dashes as separators, so both mixed
  // forms lack a second separator and give 0.
  static const struct {
    const char* name;
    const char* text;
    std::int32_t want;
  } cases[] = {
      {"dashes", "06-15-1994", 1994 * 365 + 151 + 15},
      {"slashes", "06/15/1994", 1994 * 365 + 151 + 15},
      {"last day of a year", "12/31/1994", 1994 * 365 + 334 + 31},
      {"first day of the next", "01/01/1995", 1995 * 365 + 1},
      {"leap day counts as March 1", "02/29/1996", 1996 * 365 + 31 + 29},
      {"March 1", "03/01/1996", 1996 * 365 + 59 + 1},
      {"one slash and a dash", "06/15-1994", 0},
      {"no separator", "06151994", 0},
      {"one separator only", "06-15", 0},
      {"empty", "", 0},
      {"month outside 1 to 12 adds no days", "13/01/1994", 1994 * 365 + 1},
      {"single digits", "6/5/94", 94 * 365 + 151 + 5},
      {"year cut to four characters", "01/01/19945", 1994 * 365 + 1},
      {"dashes only when no slash", "06-15/1994", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.text), c.want) << c.name;
  }
  EXPECT_EQ(DayNumber("01/01/1995") - DayNumber("12/31/1994"), 1);
  // Two dates can share a number: 31 + 29 and 59 + 1 both make day 60.
  EXPECT_EQ(DayNumber("02/29/1996"), DayNumber("03/01/1996"));
}

TEST(DayNumberTest, NumberOutsideSixteenBitsFailsWithOverflow) {
  // The year is cut to four characters, which leaves "19E9" whole, and that reads as 19 followed
  // by nine zeros. The other two rows pass 32767 in the month and in the day.
  static const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"year from a caller's name", "12/34/19E9"},
      {"month", "40000/01/1994"},
      {"day", "01/99999/1994"},
  };
  for (const auto& c : cases) {
    // Caught inside the loop, so that a row that fails or does not throw leaves the rest to run.
    try {
      DayNumber(c.text);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RunEnded& end) {
      EXPECT_EQ(end.message(), msg::kOverflow) << c.name;
    }
  }
}

TEST(FullYearTest, PutsTheYearWithinFiftyYearsOfToday) {
  // For 2026 the window opens at 1977. Year 76 gives (76 - 1977) % 100 = -1, which the added 100
  // turns into 99, hence 2076; year 77 gives 0, hence 1977. The rows on either side of each
  // window's edge guard that step.
  static const struct {
    const char* name;
    int two_digits;
    int today_year;
    int want;
  } cases[] = {
      {"last century", 95, 2026, 1995},
      {"this year", 26, 2026, 2026},
      {"fifty years ahead", 76, 2026, 2076},
      {"forty-nine years back", 77, 2026, 1977},
      {"turn of the century", 0, 2026, 2000},
      {"in 1994 this year", 94, 1994, 1994},
      {"in 1994 fifty ahead", 44, 1994, 2044},
      {"in 1994 forty-nine back", 45, 1994, 1945},
      {"in 2000 the year 2000", 0, 2000, 2000},
      {"in 2000 fifty ahead", 50, 2000, 2050},
      {"in 2000 forty-nine back", 51, 2000, 1951},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FullYear(c.two_digits, c.today_year), c.want) << c.name;
  }
}

TEST(LogOnDayNumberTest, ReadsTheDateOrGivesNoValue) {
  // The two characters before the first slash are the month, so " 6" passes, and the row with the
  // huge number is refused for its last two digits, 99. With a one-digit day the second slash is
  // not three places after the first. "12/30/E9" has a good month and day, so only the digit test
  // on the year refuses it.
  static const struct {
    const char* name;
    const char* line;
    int today_year;
    std::optional<std::int32_t> want;
  } cases[] = {
      {"session of 1994 read in 1994", "JOHN DOE logged on 06/15/94 at 14:02 at 2400 baud", 1994,
       DayNumber("06/15/1994")},
      {"session of 1994 read in 2026", "JOHN DOE logged on 06/15/94 14:02", 2026,
       DayNumber("06/15/1994")},
      {"session of 2026", "JOHN DOE logged on 06/15/26 14:02", 2026, DayNumber("06/15/2026")},
      {"blank before a one-digit month", "JOHN logged on 6/15/26 14:02", 2026,
       DayNumber("06/15/2026")},
      {"a name's date is taken as the date", "01/02/03 logged on 06/15/94", 2026,
       DayNumber("01/02/2003")},
      {"name whose year overflows", "12/34/E9 logged on 06/15/26 14:02", 2026, std::nullopt},
      {"name with letters for a year", "12/30/E9 logged on 06/15/26", 2026, std::nullopt},
      {"first slash at position 2", "A/B logged on 06/15/94", 2026, std::nullopt},
      {"first slash at position 1", "/ logged on 06/15/94", 2026, std::nullopt},
      {"no slash", "JOHN logged on 06-15-94", 2026, std::nullopt},
      {"one-digit day", "JOHN logged on 06/5/94 14:02", 2026, std::nullopt},
      {"month 13", "JOHN logged on 13/01/94", 2026, std::nullopt},
      {"month 0", "JOHN logged on 00/10/94", 2026, std::nullopt},
      {"day 0", "JOHN logged on 06/00/94", 2026, std::nullopt},
      {"day 32", "JOHN logged on 06/32/94", 2026, std::nullopt},
      {"negative month", "JOHN logged on -1/10/94", 2026, std::nullopt},
      {"one-digit year", "JOHN logged on 06/15/9 14:02", 2026, std::nullopt},
      {"line ends after the day", "JOHN logged on 06/15/", 2026, std::nullopt},
      {"line ends after the first slash", "JOHN logged on 06/", 2026, std::nullopt},
      {"hexadecimal month", "&H/10/94 logged on", 2026, std::nullopt},
      {"huge number as a name", "99999999999999999999/12/94 logged on", 2026, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogOnDayNumber(c.line, c.today_year), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
