/*
 * Compares the exact bytes a TerminalConsole sends to its descriptor, which here belongs to a
 * CapturedOutput. In the table tests Play performs a case's steps, Since(console) hands over the
 * bytes new since its last call, and those are compared with a literal. All() is given no console,
 * so it shows only what has already been flushed. The tests that count spinner steps over a long
 * run pass in a clock of their own, so the machine's speed does not change the result. A box
 * character is one column but three bytes, so columns and bytes are counted separately.
 */
#include "console/console_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "doubles/captured_output.h"
#include "doubles/console_steps.h"

namespace kavlor::testing {
namespace {

// Six bytes long, a figure that the size sum in HidesTheCursorOnlyOnce counts on.
constexpr char kHide[] = "\x1b[?25l";
constexpr char kShow[] = "\x1b[?25h";
constexpr char kReset[] = "\x1b[0m";
constexpr char kFullBlock[] = "\xE2\x96\x88";
constexpr char kUpperHalf[] = "\xE2\x96\x80";
constexpr char kLowerHalf[] = "\xE2\x96\x84";

// A clock that starts an hour after its epoch and moves on by step at every reading.
SpinnerClock SteppingClock(std::chrono::milliseconds step) {
  // The time sits behind a shared pointer, so copies of the clock advance one common time. With a
  // step of 1 s the first reading is one hour and one second, since the step is added before the
  // value is returned.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1));
  return [now, step] { return *now += step; };
}

// With a box character as piece, n counts columns and not bytes: Repeat(78, kUpperHalf) is 234
// bytes long.
std::string Repeat(int n, const std::string& piece) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A drawn spinner leaves the cursor one column past it, so a backspace and the new character
// redraw it. Column 80 is the exception: a terminal may hold back the wrap after the last column,
// which makes the landing place of a backspace uncertain. There the console returns to column 1
// and goes 79 to the right.
TEST(TerminalConsoleTest, SpinnerCostsTwoBytesOnceItStands) {
  static const struct {
    const char* name;
    std::vector<Step> before;
    int column;
    std::string first;  // the first spinner step, which also hides the cursor
    std::string later;  // every later step
  } cases[] = {
      {"after the status text",
       {W("Reading KAVLOR.INI file ... ")},
       29,
       std::string(kHide) + "/",
       "\b-"},
      {"at column 1 after a line end", {W("x"), E()}, 1, std::string(kHide) + "/", "\b-"},
      {"cursor elsewhere on the row", {W("abcdef")}, 3, std::string(kHide) + "\r\x1b[2C/", "\b-"},
      {"back at column 1", {W("abcdef")}, 1, std::string(kHide) + "\r/", "\b-"},
      {"status text filled the row", {W(Fill(80))}, 1, std::string(kHide) + "\r\n/", "\b-"},
      {"spinner at column 80 moves explicitly",
       {W(Fill(79))},
       80,
       std::string(kHide) + "/",
       "\r\x1b[79C-"},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    // Declared after out and so destroyed before it: the destructor still writes to out's
    // descriptor.
    TerminalConsole console(out.fd(), true);
    Play(console, c.before);
    // Drops the bytes of the setup, so that the next comparison sees the spinner step alone.
    out.Since(console);
    console.ShowSpinner(c.column, '/');
    EXPECT_EQ(out.Since(console), c.first) << c.name;
    // The message says i + 2 because step 1 was drawn before the loop.
    for (int i = 0; i < 5; ++i) {
      console.ShowSpinner(c.column, '-');
      EXPECT_EQ(out.Since(console), c.later) << c.name << ", step " << i + 2;
    }
  }
}

// The PC palette has blue as 1 and red as 4, ANSI the other way round, so the two bits trade
// places: blue 1 becomes 34 and red 4 becomes 31. Colours from 8 up use the 90s: 14 is 8 + 6, 6
// turns into 3, and the code is 93. Light grey on black has no code of its own here; it is reached
// by a reset, or by sending nothing when it already holds.
TEST(TerminalConsoleTest, ColoursMapThePcPaletteOntoAnsi) {
  static const struct {
    const char* name;
    std::vector<Step> colours;
    std::string want;  // then "x" is written
  } cases[] = {
      {"bright white on blue", {C(15, 1)}, "\x1b[97;44mx"},
      {"red on blue", {C(4, 1)}, "\x1b[31;44mx"},
      {"blue on red", {C(1, 4)}, "\x1b[34;41mx"},
      {"brown on cyan", {C(6, 3)}, "\x1b[33;46mx"},
      {"magenta on green", {C(5, 2)}, "\x1b[35;42mx"},
      {"black on white", {C(0, 7)}, "\x1b[30;47mx"},
      {"bright blue on black", {C(9, 0)}, "\x1b[94;40mx"},
      {"yellow on magenta", {C(14, 5)}, "\x1b[93;45mx"},
      {"dark grey on brown", {C(8, 6)}, "\x1b[90;43mx"},
      {"light grey on black is the terminal's own", {C(7, 0)}, "x"},
      {"back to light grey on black", {C(15, 1), C(7, 0)}, "\x1b[97;44m\x1b[0mx"},
      {"the same colours again send nothing", {C(2, 0), C(2, 0)}, "\x1b[32;40mx"},
  };
  for (const auto& c : cases) {
    // Each case runs again with colours off, where the same steps must leave nothing but the text.
    for (bool use_colour : {true, false}) {
      CapturedOutput out;
      TerminalConsole console(out.fd(), use_colour);
      Play(console, c.colours);
      console.Write("x");
      EXPECT_EQ(out.Since(console), use_colour ? c.want : "x")
          << c.name << (use_colour ? "" : ", NO_COLOR");
    }
  }
}

TEST(TerminalConsoleTest, BannerRowsEachEndWithALineEnd) {
  // 1 + 78 + 1 columns fill the row exactly. The line end after it must then be the only one,
  // since a wrap sent as well would leave an empty row inside the box.
  std::string top = std::string(kFullBlock) + Repeat(78, kUpperHalf) + kFullBlock;
  // The left edge and the title take 50 columns, the 28 blanks bring the row to 78, and the last
  // blank and the right edge make it 80. A longer title needs that many fewer blanks.
  std::string middle = "\u258C  Kavlor 1.00 \u25A0 Orlamo Previous Caller History \u25A0 " +
                       Fill(28, ' ') + " \u2590";
  std::string bottom = std::string(kFullBlock) + Repeat(78, kLowerHalf) + kFullBlock;
  CapturedOutput out;
  TerminalConsole console(out.fd(), true);
  Play(console, BannerSteps());
  // The colours change back before the line end under the box, so the row that this line
  // end scrolls in is not painted blue.
  EXPECT_EQ(out.Since(console),
            "\r\n\x1b[97;44m" + top + "\r\n" + middle + "\r\n" + bottom + kReset + "\r\n\r\n");
  EXPECT_EQ(console.Column(), 1);
}

TEST(TerminalConsoleTest, NoColorWritesNoEscapeForBannerAndStatusText) {
  CapturedOutput out;
  {
    TerminalConsole console(out.fd(), false);
    Play(console, BannerSteps());
    console.Write("Reading KAVLOR.INI file ... ");
    console.Write("done.");
    console.LineEnd();
    // No spinner was shown, so the cursor was never hidden and there is nothing to undo. After a
    // spinner, Restore would send the show sequence even with colours off.
    console.Restore();
  }
  // Read after the block has closed, so whatever the destructor sends is searched too.
  std::string got = out.All();
  EXPECT_NE(got.find("Reading KAVLOR.INI file ... done.\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find('\x1b'), std::string::npos) << got;
}

// The console picks the move by where the cursor stands: nothing if it is there, a backspace for
// one column back, otherwise a carriage return and a count from column 1. Column 40 is thus 39 to
// the right even when moving forward from column 3. A target past 80 is cut to 80, and after a
// filled row the move first goes on to the next row.
TEST(TerminalConsoleTest, MovesWithinTheRow) {
  static const struct {
    const char* name;
    std::vector<Step> before;
    int column;
    std::string want;
  } cases[] = {
      {"back to column 3", {W("abcdef")}, 3, "\r\x1b[2C"},
      {"back to column 1", {W("abcdef")}, 1, "\r"},
      {"forward", {W("ab")}, 40, "\r\x1b[39C"},
      {"one column back", {W("abc")}, 3, "\b"},
      {"to where the cursor is", {W("abc")}, 4, ""},
      {"after a filled row, onto the next", {W(Fill(80))}, 5, "\r\n\x1b[4C"},
      {"after a filled row, to its column 1", {W(Fill(80))}, 1, "\r\n"},
      {"column 80 after a spinner there", {W(Fill(79)), S(80, '/')}, 80, "\r\x1b[79C"},
      {"past column 80", {W("ab")}, 120, "\r\x1b[79C"},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    TerminalConsole console(out.fd(), true);
    Play(console, c.before);
    out.Since(console);
    console.MoveToColumn(c.column);
    EXPECT_EQ(out.Since(console), c.want) << c.name;
  }
}

// The 80th character does not send a line end by itself; the wrap stays pending until more text or
// a line end comes. That is why 80 characters and a LineEnd give one "\r\n" and not two.
TEST(TerminalConsoleTest, WrapsAtEightyColumnsWithALineEnd) {
  static const struct {
    const char* name;
    std::vector<Step> steps;
    std::string want;
  } cases[] = {
      {"80 characters then a line end", {W(Fill(80)), E(), W("b")}, Fill(80) + "\r\nb"},
      {"80 characters then more text", {W(Fill(80) + "b")}, Fill(80) + "\r\nb"},
      {"full blocks count one column each",
       {W(Fill(80, '\xDB') + "b")},
       Repeat(80, kFullBlock) + "\r\nb"},
      {"text bytes below 0x20 are glyphs, not controls",
       {W("\r\n\x1b\a")},
       "\xE2\x99\xAA\xE2\x97\x99\xE2\x86\x90\xE2\x80\xA2"},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    TerminalConsole console(out.fd(), true);
    // Nothing is dropped after Play here, because the bytes of the steps are themselves the
    // result.
    Play(console, c.steps);
    EXPECT_EQ(out.Since(console), c.want) << c.name;
  }
}

// Restore undoes only what still differs from the terminal's own state, the colours first and then
// the cursor. After C(7, 0) the reset has already gone out, so only the cursor is left to show.
TEST(TerminalConsoleTest, RestoreShowsTheCursorAndResetsTheColours) {
  static const struct {
    const char* name;
    bool use_colour;
    std::vector<Step> before;
    std::string want;
  } cases[] = {
      {"colours and a spinner", true, {C(15, 1), S(1, '/')}, std::string(kReset) + kShow},
      {"the run's closing colours and a spinner", true, {C(15, 1), C(7, 0), S(1, '/')}, kShow},
      {"nothing changed", true, {W("text")}, ""},
      {"NO_COLOR and a spinner", false, {C(15, 1), S(1, '/')}, kShow},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    TerminalConsole console(out.fd(), c.use_colour);
    Play(console, c.before);
    out.Since(console);
    console.Restore();
    EXPECT_EQ(out.Since(console), c.want) << c.name;
    // The destructor restores as well, so a second call must find nothing left to undo.
    console.Restore();
    EXPECT_EQ(out.Since(console), "") << c.name << ", restored twice";
  }
}

TEST(TerminalConsoleTest, DestructionRestoresAndFlushes) {
  CapturedOutput out;
  {
    TerminalConsole console(out.fd(), true);
    // The "x" leaves the cursor at column 2, where the spinner goes, so no move appears among the
    // expected bytes.
    Play(console, {C(15, 1), W("x"), S(2, '/')});
    EXPECT_EQ(out.All(), "") << "nothing is written before a flush";
  }
  // The inner block has ended, so these bytes came out through the destructor alone, with no call
  // to Flush or Restore.
  EXPECT_EQ(out.All(), std::string("\x1b[97;44mx") + kHide + "/" + kReset + kShow);
}

TEST(TerminalConsoleTest, HidesTheCursorOnlyOnce) {
  CapturedOutput out;
  // A slow clock: every step is drawn.
  TerminalConsole console(out.fd(), true, 0, SteppingClock(std::chrono::seconds(1)));
  StatusLine status(console);
  status.BeginStatus({"Reading ", "KAVLOR.INI", " file ... "});
  for (int i = 0; i < 1000; ++i) status.Spin();
  status.EndStatus();
  status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
  for (int i = 0; i < 1000; ++i) status.Spin();
  std::string got = out.Since(console);
  size_t hides = 0;
  for (size_t at = got.find(kHide); at != std::string::npos; at = got.find(kHide, at + 1)) ++hides;
  EXPECT_EQ(hides, 1u);
  // Text, one hide, the first spinner, then two bytes a step; a backspace before "done." and
  // a line end; the second phase the same without the hide.
  std::string first_phase = "Reading KAVLOR.INI file ... ";
  std::string second_phase = "Reading from ACTIVITY.LOG ... ";
  // The first phase comes to 2041 bytes and the second to 2029, 4070 in all. The second has no
  // "done." and line end, as EndStatus is not called for it.
  std::size_t want =
      first_phase.size() + 6 + 1 + 999 * 2 + 1 + 5 + 2 + second_phase.size() + 1 + 999 * 2;
  EXPECT_EQ(got.size(), want);
}

// Steps that come faster than the terminal can show them are drawn at most every 1/30 s, and
// the step held back is drawn before anything else, so the screen ends as it would without.
TEST(TerminalConsoleTest, SpinnerStepsAreCoalescedOnAFastRun) {
  // The bounds allow a draw for each clock reading that may find one due, plus the first step and
  // the held last one where needed. A clock that stands still gives just those 2. Blocks of 37
  // give 1000 / 37 + 2 = 29, and blocks of 300 make 4 calls, so 5 is enough.
  static const struct {
    const char* name;
    int step_ms;  // how far the clock moves at each reading
    int spins;
    int batch;               // steps taken by one call, as a block of log lines takes them
    std::size_t most_drawn;  // spinner steps drawn at the most
  } cases[] = {
      {"clock stands still", 0, 1000, 1, 2},
      {"10 ms a reading", 10, 1000, 1, 1000 / TerminalConsole::kStepsPerClockReading + 2},
      {"a step a second draws each", 1000, 50, 1, 50},
      {"clock stands still, steps in blocks", 0, 1000, 37, 2},
      {"10 ms a reading, steps in blocks", 10, 1000, 37, 1000 / 37 + 2},
      {"blocks longer than the steps between readings", 10, 1000, 300, 5},
      {"a block a second draws each", 1000, 500, 10, 50},
  };
  for (const auto& c : cases) {
    CapturedOutput out;
    TerminalConsole console(out.fd(), true, 0, SteppingClock(std::chrono::milliseconds(c.step_ms)));
    StatusLine status(console);
    status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
    int column = status.StatusColumn();
    out.All();
    for (int i = 0; i < c.spins; i += c.batch) {
      if (c.batch == 1) {
        status.Spin();
      } else {
        // The last block is cut to what remains: 27 blocks of 37 make 999 steps, and the 28th
        // takes 1.
        status.SpinSteps(static_cast<std::uint64_t>(std::min(c.batch, c.spins - i)));
      }
      // The column counts the spinner as drawn even while its step is held back, so callers need
      // not know about the delay.
      EXPECT_EQ(console.Column(), column + 1) << c.name << ", step " << i + 1;
    }
    status.EndStatus();
    std::string got = out.Since(console);
    std::string text = "Reading from ACTIVITY.LOG ... ";
    ASSERT_EQ(got.substr(0, text.size()), text) << c.name;
    std::string steps = got.substr(text.size());
    std::string tail = "\bdone.\r\n";
    // Without this check the unsigned subtraction below would wrap round on output that is too
    // short.
    ASSERT_GE(steps.size(), tail.size()) << c.name;
    EXPECT_EQ(steps.substr(steps.size() - tail.size()), tail) << c.name;
    steps = steps.substr(0, steps.size() - tail.size());
    // The last step drawn is the last one taken, just before "done." covers it.
    const char last = "/-\\|"[(c.spins - 1) % 4];
    ASSERT_FALSE(steps.empty()) << c.name;
    // After 1000 steps 999 % 4 is 3 and picks '|'; after 50 steps 49 % 4 is 1 and picks '-'.
    EXPECT_EQ(steps.back(), last) << c.name;
    std::size_t drawn = 0;
    // Backspaces and the bytes of the hide sequence are passed over, as none of them is one of the
    // four spinner characters.
    for (char byte : steps) drawn += (byte == '/' || byte == '-' || byte == '\\' || byte == '|');
    EXPECT_LE(drawn, c.most_drawn) << c.name;
    EXPECT_GE(drawn, 1u) << c.name;
  }
}

// The same byte inside written text comes out as a glyph; only through Bell does it reach the
// terminal as a control.
TEST(TerminalConsoleTest, BellIsTheBellCharacter) {
  CapturedOutput out;
  TerminalConsole console(out.fd(), false);
  console.Bell();
  EXPECT_EQ(out.Since(console), "\a");
}

}  // namespace
}  // namespace kavlor::testing
