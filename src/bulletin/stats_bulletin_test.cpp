/*
 * Checks the statistics bulletin as bytes. Boards come from sessions counted through BoardStats or
 * from BoardFigures filled by hand, and Bulletin writes them to memory through WriteStatsBulletin,
 * checking the spins on the way. Tests of single rows split the result with BulletinLines, and
 * VisibleWidth leaves out the colour codes so that widths are screen columns. The last test calls
 * FigureCell, ChangeText and BarHalfBlocks directly. Ages of days are counted from kToday, not
 * from the clock, so the checked-in bulletins do not go out of date.
 */
#include "bulletin/stats_bulletin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/bulletin_bytes.h"
#include "doubles/counting_spinner.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

using testing::BulletinLines;
using testing::CountingSpinner;

// Binary mode keeps line ends and code page bytes unchanged. A file that cannot be opened gives an
// empty string, which the comparison with a bulletin then reports as a difference.
std::string ReadTestData(const std::string& name) {
  std::ifstream in(std::string(KAVLOR_BULLETIN_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A session as the caller lists take it, for BoardStats::Count.
SessionRecord Session(std::string_view name, std::string_view date, std::string_view on,
                      int messages = 0, int uploads = 0, int downloads = 0, int doors = 0,
                      bool new_user = false) {
  // Fields not set below keep the values of BlankSession. The counts narrow to 16 bits, so a test
  // has to stay at or below 32767.
  SessionRecord s = BlankSession();
  SetFixed(s.Name, name);
  SetFixed(s.Date, date);
  SetFixed(s.OnTime, on);
  s.MsgCount = static_cast<std::int16_t>(messages);
  s.UploadCount = static_cast<std::int16_t>(uploads);
  s.DownloadCount = static_cast<std::int16_t>(downloads);
  s.DoorCount = static_cast<std::int16_t>(doors);
  s.NewUser = new_user ? kTrue : kFalse;
  return s;
}

// Month, day, year. A session dated 03/14/95 has age 0, and one dated 03/10/95 has age 4.
const CalendarDate kToday{3, 14, 1995};

// A board with three calls this week and one last month.
BoardFigures QuietBoard() {
  // The sessions lie 22, 4, 1 and 0 days before kToday, so the 7-day and 30-day rows differ: 3
  // calls against 4.
  BoardStats stats(kToday);
  stats.Count(Session("PAT EXAMPLE", "02/20/95", "19:40", 1), "");
  stats.Count(Session("SAM SAMPLE", "03/10/95", "20:10", 0, 1, 0, 0, true), "");
  stats.Count(Session("PAT EXAMPLE", "03/13/95", "21:05", 2, 0, 3, 1), "");
  stats.Count(Session("Pat Example", "03/14/95", "08:15", 0, 0, 1), "");
  return stats.Figures();
}

// A board with calls every day of two months, busy evenings, thirty callers, a name that
// holds a colour code and one of 25 characters.
BoardFigures BusyBoard() {
  BoardStats stats(kToday);
  std::uint32_t seed = 7;
  // Gives a number from 0 to below - 1; below must not be 0. The unsigned arithmetic may wrap, and
  // the shift drops the low bits, which repeat soonest in a generator of this kind.
  auto next = [&](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const std::vector<std::string> names = {"ANN ARBOR",
                                          "BO DIAZ",
                                          "CY YOUNG",
                                          "DEE DEE",
                                          "@X4FEVIL TWIN",
                                          "FRAN FINE",
                                          "GUS GRISSOM",
                                          "HAL HOLBROOK",
                                          "IDA LUPINO",
                                          "JOE JACKSON",
                                          "KAY STARR",
                                          "LEE MARVIN",
                                          "MAE WEST",
                                          "NED FLANDERS",
                                          "OTTO PREMINGER",
                                          "PIA ZADORA",
                                          "QUINN FABRAY",
                                          "RAY CHARLES",
                                          "SUE STORM",
                                          "TED TURNER",
                                          "UMA THURMAN",
                                          "VIC DAMONE",
                                          "WALLY COX",
                                          "XAVIER CUGAT",
                                          "YUL BRYNNER",
                                          "ZSA ZSA",
                                          "ABIGAIL ADAMS",
                                          "BEN FRANKLIN",
                                          "CHRISTOPHER COLUMBUS"};
  // Oldest day first, 63 days in all. The periods end at age 59, so the days of age 60 to 62 must
  // not show up in any total.
  for (int age = 62; age >= 0; --age) {
    CalendarDate d = DaysBefore(kToday, age);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
    // 8 to 37 calls a day, and 20 to 49 on the last seven days, so that the week stands out from
    // the one before.
    const int calls = 8 + static_cast<int>(next(30)) + (age < 7 ? 12 : 0);
    for (int i = 0; i < calls; ++i) {
      const std::uint32_t pick = next(100);
      // Picks 0 to 29 go to the first five names only, and the rest spread over the whole list, so
      // a few callers lead clearly: pick 7 is names[2], and pick 40 is names[11].
      const std::string& name = names[pick < 30 ? pick % 5 : pick % names.size()];
      // The same pick also chooses the hour: below 70 the call falls between 17 and 23, otherwise
      // at any hour of the day.
      const int hour = static_cast<int>(pick < 70 ? 17 + next(7) : next(24));
      char on[8];
      std::snprintf(on, sizeof on, "%02d:%02d", hour, static_cast<int>(next(60)));
      stats.Count(Session(name, date, on, static_cast<int>(next(4)), next(9) == 0,
                          static_cast<int>(next(3)), static_cast<int>(next(2)), next(40) == 0),
                  "");
    }
  }
  return stats.Figures();
}

// The spin check sits here so that each test that writes a bulletin makes it too. The spinner is
// new on each call, so its count covers one bulletin.
std::string Bulletin(const BoardFigures& figures, const Settings& settings = Settings()) {
  MemorySink sink;
  CountingSpinner spinner;
  WriteStatsBulletin(sink, settings, figures, spinner);
  EXPECT_EQ(spinner.spins, kStatsRows);
  return sink.bytes();
}

// The characters a line shows: its bytes without the "@X" codes.
std::size_t VisibleWidth(const std::string& line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A code is four bytes, "@X" and two digits: three are skipped here and the fourth by the
    // loop, so "@X0AHi" has width 2. A code cut short at the end of the line counts as visible
    // characters.
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
      i += 3;
      continue;
    }
    ++width;
  }
  return width;
}

TEST(StatsBulletinTest, BoardsMatchTheirCheckedInBulletins) {
  const struct {
    const char* file;
    BoardFigures figures;
  } cases[] = {
      {"stats-empty-board.BBS", BoardStats(kToday).Figures()},
      {"stats-quiet-board.BBS", QuietBoard()},
      {"stats-busy-board.BBS", BusyBoard()},
  };
  for (const auto& c : cases) {
    std::string got = Bulletin(c.figures);
    std::string want = ReadTestData(c.file);
    // The comparison covers colour codes and line ends as well as text. A difference does not stop
    // the loop, so one run reports each board that changed.
    if (got != want) {
      std::string path = ::testing::TempDir() + c.file;
      // The temporary stream closes at the end of this statement, so the file is complete when the
      // message names it.
      std::ofstream(path, std::ios::binary) << got;
      ADD_FAILURE() << c.file << " differs; the bulletin written is in " << path;
    }
  }
}

// Every line from the title to the footer is 79 characters wide, and the whole bulletin fits
// one screen of 24 lines, whatever the counts and names.
TEST(StatsBulletinTest, FitsOneScreenWhateverTheFigures) {
  BoardFigures huge = BusyBoard();
  // Summed over 30 days, these calls come to 3,703,703,670, more than a signed 32-bit count holds.
  for (PeriodFigures& day : huge.days) day = {123456789, 98765432, 5555555, 4444, 3, 99999999};
  // One call beside the busy evening hours is the case for the lowest bar.
  huge.calls_per_hour[3] = 1;
  // BusyBoard has counted callers, so the first entry exists and can be replaced.
  huge.top_callers[0] = {std::string(25, 'W'), 1234567};
  huge.top_uploads = TopCaller{std::string(25, 'U'), 999999999};
  const struct {
    const char* name;
    BoardFigures figures;
  } cases[] = {
      {"empty", BoardStats(kToday).Figures()},
      {"quiet", QuietBoard()},
      {"busy", BusyBoard()},
      {"huge counts and long names", huge},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = BulletinLines(Bulletin(c.figures));
    // A wrong line count ends the whole test here, and the boards after it are not tried.
    ASSERT_EQ(lines.size(), 24u) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(VisibleWidth(lines[i]), 79u) << c.name << ": line " << i + 1 << ": " << lines[i];
    }
  }
}

// In a code the first digit is the background and the second the foreground: red (4) on green (2)
// gives "@X24", and yellow (E) on blue (1) gives "@X1E". The settings use different colours for
// neighbouring parts, so a mix-up of two of them changes a digit.
TEST(StatsBulletinTest, FrameTakesTheStatsColoursAndTexts) {
  Settings settings;
  settings.StatsTitleText = "Our Board";
  settings.StatsFirstLine = "@X0E>>";
  settings.StatsLastLine = "<<";
  settings.StatsTitleFG = "Yellow";
  settings.StatsTitleBG = "Blue";
  settings.Stats_Options = {"Green", "BrightGreen", "Cyan"};
  settings.StatsLabelFG = "Red";
  settings.StatsInteriorBG = "Blue";
  settings.StatsCallerFG = "BrightCyan";
  settings.StatsNewUserFG = "Yellow";
  settings.TitleFG = "Black";  // the caller history's colours play no part
  std::vector<std::string> lines = BulletinLines(Bulletin(QuietBoard(), settings));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_TRUE(lines[0].starts_with("@X0E>>@X1E ")) << lines[0];
  EXPECT_NE(lines[0].find(" Our Board "), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("@X0A ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("@X0A @X2A\xDD@X24  Period")) << lines[2];
  EXPECT_NE(lines[4].find("@X1A Today"), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("@X1B"), std::string::npos) << "figures in CallerFG: " << lines[4];
  EXPECT_NE(lines[12].find("@X1E\xDB"), std::string::npos) << "bars in NewUserFG: " << lines[12];
  EXPECT_TRUE(lines[23].ends_with("@X07<<")) << lines[23];
}

TEST(StatsBulletinTest, NamesFromTheLogShowNoCodesOrControlBytes) {
  BoardFigures figures = QuietBoard();
  // The name holds a colour code, a bell and the escape sequence that clears the screen. Each "@"
  // or control byte turns into one "?", so the name keeps its 13 characters and the columns stay
  // in line.
  figures.top_callers = {{"@X4FBOSS\a\x1B[2J", 3}};
  figures.top_doors = TopCaller{"DOOR@X01MAN", 2};
  std::string bytes = Bulletin(figures);
  EXPECT_NE(bytes.find("?X4FBOSS??[2J"), std::string::npos);
  EXPECT_NE(bytes.find("DOOR?X01MAN"), std::string::npos);
  EXPECT_EQ(bytes.find('\a'), std::string::npos);
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos);
}

TEST(StatsBulletinTest, TotalsRowsShowEachPeriodAndTheChange) {
  BoardFigures figures;
  figures.today = kToday;
  // The index is the age in days. Calls of the last 7 days are 3 + 2 = 5 against 10 at age 7,
  // hence -50%; the last 30 days have 15 against 1 at age 45, a rise of 1400%, shown as ">+999%".
  figures.days[0] = {3, 1, 4, 1, 5, 9};
  figures.days[1] = {2, 0, 0, 0, 0, 0};
  figures.days[7] = {10, 0, 0, 0, 0, 0};
  figures.days[45] = {1, 0, 0, 0, 0, 0};
  std::vector<std::string> lines = BulletinLines(Bulletin(figures));
  const struct {
    std::size_t line;
    const char* want;
  } cases[] = {
      {4, " Today                  3       1       4       1       5       9        "},
      {5, " Yesterday              2       0       0       0       0       0        "},
      {6, " Last 7 days            5       1       4       1       5       9    -50%"},
      {7, " Previous 7 days       10       0       0       0       0       0        "},
      {8, " Last 30 days          15       1       4       1       5       9  >+999%"},
      {9, " Previous 30 days       1       0       0       0       0       0        "},
  };
  for (const auto& c : cases) {
    std::string text;
    const std::string& line = lines[c.line];
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
        i += 3;
      } else {
        text += line[i];
      }
    }
    // Only part of the line is compared, as the row goes on after it. The blanks at the end of the
    // other rows matter: they show that no change stands there.
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
  }
}

TEST(StatsBulletinTest, CellsAndBars) {
  // Shortening cuts and does not round: 123456789 becomes 123456K. In 6 characters that is still
  // one too long, so millions are used.
  static const struct {
    std::uint64_t value;
    int width;
    const char* want;
  } figure_cases[] = {
      {0, 8, "       0"},         {1234567, 8, " 1234567"}, {12345678, 8, "12345678"},
      {123456789, 8, " 123456K"}, {123456789, 6, "  123M"}, {999999, 6, "999999"},
  };
  for (const auto& c : figure_cases) {
    EXPECT_EQ(FigureCell(c.value, c.width), c.want) << c.value << " in " << c.width;
  }
  // Per cents round to the nearest: from 3 to 1 is -66.7, shown as -67%. A start of 0 has its own
  // answers, as nothing can be divided by it.
  static const struct {
    std::uint64_t now, before;
    const char* want;
  } change_cases[] = {
      {0, 0, "0%"},   {5, 0, "new"},  {0, 5, "-100%"}, {10, 10, "0%"},
      {3, 2, "+50%"}, {1, 3, "-67%"}, {2, 3, "-33%"},  {10000, 9, ">+999%"},
  };
  for (const auto& c : change_cases) {
    EXPECT_EQ(ChangeText(c.now, c.before), c.want) << c.now << " against " << c.before;
  }
  // Bars round up: 9 of 10 in 8 half blocks is 7.2 and gives 8, and 1 of 1000 still gives 1. A max
  // of 0 gives no bar.
  static const struct {
    std::uint64_t value, max;
    int want;
  } bar_cases[] = {
      {0, 10, 0}, {1, 1000, 1}, {10, 10, 8}, {5, 10, 4}, {9, 10, 8}, {0, 0, 0},
  };
  for (const auto& c : bar_cases) {
    EXPECT_EQ(BarHalfBlocks(c.value, c.max, 8), c.want) << c.value << " of " << c.max;
  }
}

}  // namespace
}  // namespace kavlor
