/*
 * Drives the plain console with the steps a real run makes and compares the captured bytes with
 * the wanted lines. The cases pin down when a filled 80-column row breaks, that colours, bell and
 * spinner leave no bytes, and which console the process gets.
 */
#include "console/console_plain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console_terminal.h"
#include "doubles/captured_output.h"
#include "doubles/console_steps.h"

namespace kavlor::testing {
namespace {

TEST(PlainConsoleTest, WholeRunGivesPlainLines) {
  // The inner scope ends the console before everything captured is read, so output from its
  // destructor would count too.
  CapturedOutput out;
  {
    PlainConsole console(out.fd());
    Play(console, BannerSteps());
    PlayStatusLines(console, 40, 100);
    console.Bell();
    console.Restore();
  }
  std::string box_top = "\u2588";
  for (int i = 0; i < 78; ++i) box_top += "\u2580";
  box_top += "\u2588";
  std::string box_bottom = "\u2588";
  for (int i = 0; i < 78; ++i) box_bottom += "\u2584";
  box_bottom += "\u2588";
  // The text up to the fill takes 50 columns, the fill 28 and the right edge 2, which makes the
  // same 80 as the box rows.
  std::string box_middle = "\u258C  Kavlor 1.00 \u25A0 Orlamo Previous Caller History \u25A0 " +
                           Fill(28, ' ') + " \u2590";
  EXPECT_EQ(out.All(),
            TextForReaders("\n" + box_top + "\n" + box_middle + "\n" + box_bottom + "\n\n" +
                           "Reading KAVLOR.INI file ... done.\n"
                           "Reading from ACTIVITY.LOG ... done.\n"
                           "Trimming the log file ... done.\n"));
}

TEST(PlainConsoleTest, BreaksLinesOnlyAfterAnExactlyFilledRow) {
  // What counts is where a write ends. After one that stops at exactly 80 characters, the next
  // write or move starts a new line, and a line end gives just one newline. A write that runs past
  // 80 stays whole: 28 characters of status text and 60 of message make one line of 88.
  static const struct {
    const char* name;
    std::vector<Step> steps;
    std::string want;
  } cases[] = {
      {"80 characters then a line end", {W(Fill(80)), E(), W("b")}, Fill(80) + "\nb"},
      {"80 characters then more text in the same write",
       {W(Fill(80) + "b"), E()},
       Fill(80) + "b\n"},
      {"80 characters then a second write", {W(Fill(80)), W("b"), E()}, Fill(80) + "\nb\n"},
      {"a move continues the line",
       {W("Reading X file ... "), M(20), W("done."), E()},
       "Reading X file ... done.\n"},
      {"a move after a filled row starts the next line",
       {W(Fill(80)), M(1), W("done.")},
       Fill(80) + "\ndone."},
      {"colours, spinner and bell leave nothing",
       {C(15, 1), W("a"), S(2, '/'), S(2, '-'), W("b")},
       "ab"},
      {"a message after the settings status line",
       {W("Reading KAVLOR.INI file ... "), S(29, '/'),
        W("Sorry, you must specify 'LogFile' in the KAVLOR.INI file ..."), E()},
       "Reading KAVLOR.INI file ... Sorry, you must specify 'LogFile' in the KAVLOR.INI "
       "file ...\n"},
      {"text bytes below 0x20 are glyphs", {W("\x1b\a\n")}, "\u2190\u2022\u25D9"},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    PlainConsole console(out.fd());
    Play(console, c.steps);
    EXPECT_EQ(out.Since(console), TextForReaders(c.want)) << c.name;
  }
}

TEST(PlainConsoleTest, SpinnerLeavesTheColumnAlone) {
  CapturedOutput out;
  PlainConsole console(out.fd());
  StatusLine status(console);
  status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
  // The texts take 13 + 12 + 5 = 30 columns, so the spinner sits at 31; seven steps go past the
  // fourth character and round again.
  for (int i = 0; i < 7; ++i) status.Spin();
  EXPECT_EQ(console.Column(), 31);
  console.WaitForKey();
  EXPECT_EQ(out.Since(console), "Reading from ACTIVITY.LOG ... ")
      << "waiting flushes, reads nothing";
}

TEST(ProcessConsoleTest, PlainUnlessStandardOutputIsATerminal) {
  std::unique_ptr<Console> console = MakeProcessConsole();
  // One run checks one branch only, chosen by where the tests' own output goes.
  if (isatty(STDOUT_FILENO) == 1) {
    EXPECT_NE(dynamic_cast<TerminalConsole*>(console.get()), nullptr);
  } else {
    EXPECT_NE(dynamic_cast<PlainConsole*>(console.get()), nullptr);
  }
}

}  // namespace
}  // namespace kavlor::testing
