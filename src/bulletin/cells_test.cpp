/*
 * Tests the counter, check and chat cells with tables of inputs and exact expected texts, blanks
 * included, because a cell of another width would shift the columns after it.
 */
#include "bulletin/cells.h"

#include <gtest/gtest.h>

namespace kavlor {
namespace {

// The check mark √ as its code page 437 byte.
constexpr std::string_view kCheck = "\xFB";

// A number that is too wide loses characters from the left, a minus sign like any digit. Widths 0
// and -2 must give the empty text.
TEST(CounterCellTest, RightJustifiesAndKeepsLastCharacters) {
  static const struct {
    std::int16_t value;
    std::int16_t width;
    Flag blank_zero;
    const char* want;
  } cases[] = {
      {0, 3, kTrue, "   "},
      {0, 3, kFalse, "  0"},
      // Only -1 counts as true for blanking a zero.
      {0, 3, 1, "  0"},
      {7, 3, kTrue, "  7"},
      {42, 3, kTrue, " 42"},
      {100, 3, kTrue, "100"},
      {123, 3, kTrue, "123"},
      {999, 3, kTrue, "999"},
      {1234, 3, kTrue, "234"},
      {32767, 3, kTrue, "767"},
      {-5, 3, kTrue, " -5"},
      {-45, 3, kTrue, "-45"},
      {-456, 3, kTrue, "456"},
      {7, 1, kTrue, "7"},
      {7, 5, kTrue, "    7"},
      {7, 0, kTrue, ""},
      {7, -2, kTrue, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CounterCell(c.value, c.width, c.blank_zero), c.want)
        << "value " << c.value << " width " << c.width << " blank_zero " << c.blank_zero;
  }
}

// Flags of 1 and 2 must show the mark just as kTrue does. This is looser than the blanking of a
// zero counter, which takes only -1.
TEST(CheckCellTest, AnyNonzeroFlagShowsTheMark) {
  static const struct {
    Flag flag;
    std::string_view mark;
    std::string want;
  } cases[] = {
      {kTrue, kCheck, " \xFB"},
      {1, kCheck, " \xFB"},
      {2, kCheck, " \xFB"},
      {kFalse, kCheck, "  "},
      {kTrue, "*", " *"},
      // An empty symbol makes the cell one character narrower.
      {kTrue, "", " "},
      {kFalse, "", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckCell(c.flag, c.mark), c.want) << "flag " << c.flag << " mark '" << c.mark << "'";
  }
}

// A started chat wins over a requested one when both flags are set. The wide form puts one more
// blank in front of the same two characters.
TEST(ChatCellTest, StartedBeatsRequested) {
  static const struct {
    const char* name;
    Flag requested;
    Flag started;
    std::string narrow;
    std::string wide;
  } cases[] = {
      {"neither", kFalse, kFalse, "  ", "   "},
      {"requested only", kTrue, kFalse, " R", "  R"},
      {"started only", kFalse, kTrue, " \xFB", "  \xFB"},
      {"requested and started", kTrue, kTrue, " \xFB", "  \xFB"},
      {"nonzero values", 5, kFalse, " R", "  R"},
  };
  for (const auto& c : cases) {
    SessionRecord session;
    session.ChatRequested = c.requested;
    session.ChatStarted = c.started;
    EXPECT_EQ(ChatCell(session, ChatForm::kNarrow, kCheck), c.narrow) << c.name;
    EXPECT_EQ(ChatCell(session, ChatForm::kWide, kCheck), c.wide) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
