/*
 * Checks number reading, rounding and printing through tables of named rows, each run by one loop
 * at the end of its test. The expectations in those loops are non-fatal and print the row's name,
 * so one wrong row does not hide the others. Failures are observed by catching RunEnded and
 * comparing its message. A new case normally needs only a new row.
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "text/failure.h"
#include "text/text.h"

namespace kavlor {
namespace {

// The rows pair each accepted form with the place where reading stops, such as "1,000" giving 1
// and "&78" giving 7. Blanks are passed inside decimal numbers but end a radix number, so "1 5" is
// 15 while "&H1 F" is 1.
TEST(NumberValueTest, Forms) {
  static const struct {
    const char* name;
    std::string_view text;
    double want;
  } cases[] = {
      {"leading blank", " 12", 12},
      {"leading TAB and LF", "\t\n12", 12},
      {"trailing letters", "12abc", 12},
      {"inner blank", "1 5", 15},
      {"inner TAB, LF and CR", "1\t2\n3\r4", 1234},
      {"blank after sign", "- 3", -3},
      {"comma stops", "1,000", 1},
      {"fraction", "12.5", 12.5},
      {"second point stops", "1.5.5", 1.5},
      {"leading point", ".5", 0.5},
      {"plus sign", "+7", 7},
      {"minus zero", "-0", 0},
      {"negative fraction", "-3.5", -3.5},
      {"exponent", "2E3", 2000},
      {"small exponent letter", "2e3", 2000},
      {"D exponent", "2d2", 200},
      {"negative exponent", "25E-1", 2.5},
      {"plus exponent", "2E+2", 200},
      {"exponent without digits", "5E", 5},
      {"exponent with a sign only", "5E-", 5},
      {"blanks inside exponent", "1 E 2", 100},
      {"hex", "&H1F", 31},
      {"hex small letters", "&h1f", 31},
      {"hex ten", "&H10", 16},
      {"octal with O", "&O17", 15},
      {"octal small o", "&o17", 15},
      {"octal digit right after &", "&17", 15},
      {"octal stops at 8", "&78", 7},
      {"hex stops at blank", "&H1 F", 1},
      {"hex without digits", "&H", 0},
      {"ampersand alone", "&", 0},
      {"blank before ampersand", " &H10", 16},
      {"empty", "", 0},
      {"letters", "abc", 0},
      {"letter first", "x12", 0},
      {"sign alone", "-", 0},
      {"point alone", ".", 0},
  };
  // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the "minus zero" row does not pin the sign
  // of the result.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberValue(c.text), c.want) << c.name;
}

TEST(NumberValueTest, LooksAtTheFirst255Characters) {
  // With 254 blanks in front, only the character at index 254 still lies within the limit, which
  // is the "1" of "12".
  std::string text(254, ' ');
  EXPECT_DOUBLE_EQ(NumberValue(text + "12"), 1) << "only the first digit lies within 255";
  EXPECT_DOUBLE_EQ(NumberValue(text + " 12"), 0) << "the digits lie beyond 255";
}

// NumberValue gives 0 both for "0" and for "fifteen"; these rows pin the difference that only
// HoldsNumber can tell.
TEST(HoldsNumberTest, TellsANumberFromTextThatGivesZero) {
  static const struct {
    const char* name;
    std::string_view text;
    bool want;
  } cases[] = {
      {"digits", "15", true},
      {"zero", "0", true},
      {"digits then words", "15 callers", true},
      {"blanks and a sign first", "  - 5", true},
      {"a point first", ".5", true},
      {"hexadecimal", "&H1F", true},
      {"octal", "&O17", true},
      {"a bare ampersand", "&", false},
      {"no octal digit", "&O9", false},
      {"a word", "fifteen", false},
      {"empty", "", false},
      {"a sign alone", "-", false},
      {"two signs", "+-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsNumber(c.text), c.want) << c.name;
}

// A half goes to the even neighbour in both directions: 2.5 to 2, 3.5 to 4. The last row shows
// rounding coming before the range check, since -32768.5 lies outside the range but rounds to
// -32768.
TEST(RoundToInt16Test, HalvesToEven) {
  static const struct {
    const char* name;
    double x;
    int want;
  } cases[] = {
      {"2.5 down", 2.5, 2},
      {"3.5 up", 3.5, 4},
      {"-2.5 up", -2.5, -2},
      {"12.5 down", 12.5, 12},
      {"13.5 up", 13.5, 14},
      {"-0.5 to zero", -0.5, 0},
      {"below a half", 2.49, 2},
      {"above a half", 2.51, 3},
      {"negative above a half", -2.51, -3},
      {"largest", 32767, 32767},
      {"largest after rounding", 32767.4, 32767},
      {"smallest", -32768, -32768},
      {"smallest half goes to even", -32768.5, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.x), c.want) << c.name;
}

// 32767.5 fails because its even neighbour is 32768, and -32768.6 because it rounds to -32769. NaN
// and infinity must fail as well rather than reach the cast to 16 bits.
TEST(RoundToInt16Test, OutsideSixteenBitsOverflows) {
  static const struct {
    const char* name;
    double x;
  } cases[] = {
      {"forty thousand", 40000},
      {"half past the largest", 32767.5},
      {"just below the smallest", -32768.6},
      {"one past the largest", 32768},
      {"huge", 1e300},
      {"not a number", std::numeric_limits<double>::quiet_NaN()},
      {"infinity", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    try {
      RoundToInt16(c.x);
      // Reached only when RoundToInt16 returned. It records the failure without leaving the loop,
      // so the remaining rows still run.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.message(), msg::kOverflow) << c.name;
    }
  }
}

TEST(NumberTextTest, SignPlace) {
  static const struct {
    const char* name;
    int n;
    std::string_view want;
  } cases[] = {
      {"positive", 7, " 7"},
      {"zero", 0, " 0"},
      {"negative", -45, "-45"},
      {"two digits", 25, " 25"},
      {"largest 16 bits", 32767, " 32767"},
      {"smallest 16 bits", -32768, "-32768"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.n), c.want) << c.name;
  // Trimming removes the blank that stands in the sign place of a number that is not negative.
  EXPECT_EQ(TrimBlanks(NumberText(25)), "25");
}

}  // namespace
}  // namespace kavlor
