/*
 * Checks the in-memory screen on its own and then as the display under a status line. Most tests
 * play scripted steps and compare rows, cursor position and pending wrap, with the edge at column
 * 80 and scrolling at row 25 as the main concerns. The status line tests start from the banner or
 * a blank screen and follow the spinner, its column and the closing "done." through successive
 * phases.
 */
#include "console/console_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/status_line.h"
#include "doubles/console_steps.h"

namespace kavlor::testing {
namespace {

// The non-empty rows of a screen are compared as the rows 1 to N, with their trailing blanks
// trimmed; rows after them must be empty.
void ExpectRows(const ScreenConsole& screen, const std::vector<std::string>& want,
                const std::string& name) {
  // RowText has trailing blanks removed, so an entry of want that ends in a blank can never match.
  for (int row = 1; row <= ScreenConsole::kRows; ++row) {
    std::string expected = row <= static_cast<int>(want.size()) ? want[row - 1] : "";
    EXPECT_EQ(screen.RowText(row), expected) << name << ", row " << row;
  }
}

// Filling column 80 only marks a wrap as pending. With 160 characters, the 81st moves to row 2 and
// the 160th leaves a new wrap pending; the line end then uses it up and moves down once, to row 3
// and not row 4.
TEST(ScreenConsoleTest, WrapsAfterColumnEightyOnlyWhenMoreTextFollows) {
  static const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> rows;
    int cursor_row;
    int cursor_column;
    bool wrap_pending;
  } cases[] = {
      {"short text", {W("abc")}, {"abc"}, 1, 4, false},
      {"80 characters wait at column 80", {W(Fill(80))}, {Fill(80)}, 1, 80, true},
      {"80 characters then a line end take one row",
       {W(Fill(80)), E(), W("b")},
       {Fill(80), "b"},
       2,
       2,
       false},
      {"80 characters then more text wraps", {W(Fill(80) + "bc")}, {Fill(80), "bc"}, 2, 3, false},
      {"more text in a later write wraps too", {W(Fill(80)), W("b")}, {Fill(80), "b"}, 2, 2, false},
      {"a line end after wrapped text starts one row",
       {W(Fill(81)), E()},
       {Fill(80), "a"},
       3,
       1,
       false},
      {"two line ends after 80 leave one empty row",
       {W(Fill(80)), E(), E(), W("x")},
       {Fill(80), "", "x"},
       3,
       2,
       false},
      {"160 characters fill two rows", {W(Fill(160)), E()}, {Fill(80), Fill(80)}, 3, 1, false},
      {"move back and overwrite", {W("abcdef"), M(3), W("X")}, {"abXdef"}, 1, 4, false},
      {"move forward leaves blanks", {W("ab"), M(6), W("X")}, {"ab   X"}, 1, 7, false},
      {"a column below 1 is column 1", {W("ab"), M(0), W("X")}, {"Xb"}, 1, 2, false},
      {"a column past 80 is column 80",
       {W("ab"), M(99), W("X")},
       {"ab" + Fill(77, ' ') + "X"},
       1,
       80,
       true},
      {"a move after a filled row goes to the next row",
       {W(Fill(80)), M(5), W("X")},
       {Fill(80), "    X"},
       2,
       6,
       false},
  };
  for (const auto& c : cases) {
    ScreenConsole screen;
    Play(screen, c.steps);
    ExpectRows(screen, c.rows, c.name);
    EXPECT_EQ(screen.CursorRow(), c.cursor_row) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.cursor_column) << c.name;
    EXPECT_EQ(screen.WrapPending(), c.wrap_pending) << c.name;
    // While a wrap is pending the two column readings differ: CursorColumn stays at 80, but Column
    // tells where the next character will go, which is column 1.
    EXPECT_EQ(screen.Column(), c.wrap_pending ? 1 : c.cursor_column) << c.name;
  }
}

TEST(ScreenConsoleTest, SpinnerAtColumnEightyStaysOnItsRow) {
  ScreenConsole screen;
  // If a spinner step at column 80 left a wrap pending, the next step's move would go down a row;
  // three steps in a row show that it does not.
  Play(screen, {W(Fill(79)), S(80, '/'), S(80, '-'), S(80, '\\')});
  EXPECT_EQ(screen.RowText(1), Fill(79) + "\\");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_TRUE(screen.CursorHidden());
  // "done." over the spinner fills column 80; the rest goes on the next row.
  Play(screen, {M(80), W("done."), E()});
  EXPECT_EQ(screen.RowText(1), Fill(79) + "d");
  EXPECT_EQ(screen.RowText(2), "one.");
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(ScreenConsoleTest, BannerIsABoxFollowedByOneEmptyLine) {
  ScreenConsole screen;
  Play(screen, BannerSteps());
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.Row(2), "\xDB" + Fill(78, '\xDF') + "\xDB");
  EXPECT_EQ(screen.Row(3).substr(0, 14), "\xDD  Kavlor 1.00");
  EXPECT_EQ(screen.Row(3).back(), '\xDE');
  EXPECT_EQ(screen.Row(4), "\xDB" + Fill(78, '\xDC') + "\xDB");
  EXPECT_EQ(screen.RowText(5), "");
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.Column(), 1);
  // The cell at row 3, column 40 is the blank after "Caller": blanks inside the box must carry its
  // blue background too. The cell in row 5 shows that the blue does not run on below the box.
  static const struct {
    int row, column;
    ScreenConsole::Cell want;
  } cells[] = {
      {2, 1, {0xDB, colour::kBrightWhite, colour::kBlue}},
      {3, 40, {' ', colour::kBrightWhite, colour::kBlue}},
      {4, 80, {0xDB, colour::kBrightWhite, colour::kBlue}},
      {5, 1, {' ', colour::kWhite, colour::kBlack}},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(screen.At(c.row, c.column), c.want) << "row " << c.row << " column " << c.column;
  }
  EXPECT_EQ(screen.Foreground(), colour::kWhite);
  EXPECT_EQ(screen.Background(), colour::kBlack);
}

TEST(ScreenConsoleTest, ScrollsWhenTheCursorPassesTheLastRow) {
  ScreenConsole screen;
  // 24 numbered lines leave the cursor on row 25 with nothing scrolled yet, one step short of the
  // edge.
  for (int i = 1; i <= 24; ++i) Play(screen, {W(std::to_string(i)), E()});
  EXPECT_EQ(screen.CursorRow(), 25);
  // A full last row waits for more text before it scrolls.
  Play(screen, {W(Fill(80, 'z'))});
  EXPECT_TRUE(screen.ScrolledOff().empty());
  EXPECT_EQ(screen.RowText(1), "1");
  // The line end on row 25 scrolls once: "1" leaves the top, "2" becomes row 1 and the z row moves
  // up to row 24, which frees row 25 for "next".
  Play(screen, {E(), W("next")});
  EXPECT_EQ(screen.ScrolledOff(), std::vector<std::string>{"1"});
  EXPECT_EQ(screen.RowText(1), "2");
  EXPECT_EQ(screen.RowText(24), Fill(80, 'z'));
  EXPECT_EQ(screen.RowText(25), "next");
  EXPECT_EQ(screen.CursorRow(), 25);
  std::vector<std::string> transcript = screen.Transcript();
  // One scrolled row plus the 25 on screen make 26. ASSERT stops the test here on a mismatch, so
  // front and back are not called on an empty vector.
  ASSERT_EQ(transcript.size(), 26u);
  EXPECT_EQ(transcript.front(), "1");
  EXPECT_EQ(transcript.back(), "next");
}

TEST(ScreenConsoleTest, CountsBellsAndKeyWaitsAndRestores) {
  ScreenConsole screen;
  Play(screen, {C(14, 4), S(1, '/')});
  screen.Bell();
  screen.Bell();
  screen.WaitForKey();
  EXPECT_EQ(screen.Bells(), 2);
  EXPECT_EQ(screen.KeyWaits(), 1);
  // A spinner step is stored in the current colours, just like written text.
  EXPECT_EQ(screen.At(1, 1), (ScreenConsole::Cell{'/', 14, 4}));
  EXPECT_TRUE(screen.CursorHidden());
  screen.Restore();
  EXPECT_FALSE(screen.CursorHidden());
  EXPECT_EQ(screen.Foreground(), colour::kWhite);
  EXPECT_EQ(screen.Background(), colour::kBlack);
  EXPECT_EQ(screen.RowText(1), "/") << "restoring leaves the screen as it is";
}

// The screen right after the banner, with the INI load's spinner step done.
struct AfterIniLoad {
  // The empty status text puts the status column at 1, so the single spin draws "/" at the start
  // of row 6, the row where the banner left the cursor.
  AfterIniLoad() {
    Play(screen, BannerSteps());
    status.BeginStatus({});
    status.Spin();
  }
  // The screen must be declared before status: members are built in this order, and status is
  // built on the screen.
  ScreenConsole screen;
  StatusLine status{screen};
};

TEST(StatusLineOnScreenTest, IniLoadSlashIsCoveredBySettingsText) {
  AfterIniLoad run;
  EXPECT_EQ(run.status.StatusColumn(), 1);
  EXPECT_EQ(run.screen.RowText(6), "/");
  EXPECT_TRUE(run.screen.CursorHidden());
  // After the slash the cursor stands in column 2. Without this move back to column 1 the settings
  // text would follow the slash instead of covering it.
  run.screen.MoveToColumn(run.status.StatusColumn());
  run.status.BeginStatus({"Reading ", "KAVLOR.INI", " file ... "});
  // The text is 8 + 10 + 10 = 28 characters long, so the spinner goes in column 29.
  EXPECT_EQ(run.status.StatusColumn(), 29);
  run.status.Spin();
  EXPECT_EQ(run.screen.RowText(6), "Reading KAVLOR.INI file ... -");
  EXPECT_EQ(run.screen.CursorColumn(), 30);
  run.status.Spin();
  EXPECT_EQ(run.screen.RowText(6), "Reading KAVLOR.INI file ... \\");
  run.status.EndStatus();
  EXPECT_EQ(run.screen.RowText(6), "Reading KAVLOR.INI file ... done.");
  EXPECT_EQ(run.screen.CursorRow(), 7);
  EXPECT_EQ(run.screen.Column(), 1);
}

TEST(StatusLineOnScreenTest, SpinnerContinuesAcrossPhases) {
  static const struct {
    const char* name;
    int settings_spins;
    // The blank after the dots is missing from the row without lookups because RowText trims it.
    std::string settings_row;  // just before EndStatus
    char next_first;
  } cases[] = {
      {"no lookups: done. follows the text", 0, "Reading KAVLOR.INI file ...", '-'},
      {"one lookup", 1, "Reading KAVLOR.INI file ... -", '\\'},
      {"two lookups", 2, "Reading KAVLOR.INI file ... \\", '|'},
      {"three lookups end on the bar", 3, "Reading KAVLOR.INI file ... |", '/'},
      {"four lookups wrap round", 4, "Reading KAVLOR.INI file ... /", '-'},
  };
  for (const auto& c : cases) {
    AfterIniLoad run;
    run.screen.MoveToColumn(run.status.StatusColumn());
    run.status.BeginStatus({"Reading ", "KAVLOR.INI", " file ... "});
    for (int i = 0; i < c.settings_spins; ++i) run.status.Spin();
    EXPECT_EQ(run.screen.RowText(6), c.settings_row) << c.name;
    run.status.EndStatus();
    EXPECT_EQ(run.screen.RowText(6), "Reading KAVLOR.INI file ... done.") << c.name;
    run.status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
    run.status.Spin();
    EXPECT_EQ(run.screen.RowText(7), std::string("Reading from ACTIVITY.LOG ... ") + c.next_first)
        << c.name;
  }
}

// Column, not the text length, sets the status column. 79 characters leave column 80 free; 80
// leave a wrap pending, so the status starts at column 1 of row 2; 83 put three characters on row
// 2, so it starts at column 4.
TEST(StatusLineOnScreenTest, StatusTextNearTheRightEdge) {
  static const struct {
    const char* name;
    int text_length;
    int status_column;
    std::vector<std::string> rows;  // after two spins, then after EndStatus
    std::vector<std::string> done_rows;
  } cases[] = {
      {"text ends at column 79: spinner in column 80",
       79,
       80,
       {Fill(79) + "-"},
       {Fill(79) + "d", "one."}},
      {"text fills the row: spinner and done. on the next row",
       80,
       1,
       {Fill(80), "-"},
       {Fill(80), "done."}},
      {"text runs onto the next row", 83, 4, {Fill(80), "aaa-"}, {Fill(80), "aaadone."}},
  };
  for (const auto& c : cases) {
    ScreenConsole screen;
    StatusLine status(screen);
    status.BeginStatus({Fill(c.text_length)});
    EXPECT_EQ(status.StatusColumn(), c.status_column) << c.name;
    // A new StatusLine starts with "/", so the second spin shows "-" in the same cell.
    status.Spin();
    status.Spin();
    ExpectRows(screen, c.rows, c.name);
    // With the status column at 80, only the "d" of "done." fits on row 1 and "one." wraps to row
    // 2.
    status.EndStatus();
    ExpectRows(screen, c.done_rows, c.name);
    EXPECT_EQ(screen.Column(), 1) << c.name;
  }
}

}  // namespace
}  // namespace kavlor::testing
