/*
 * Compares the caller history table with literal bytes, from whole bulletins down to single lines,
 * rows and colour codes. Two sample callers and a blank entry go through WriteCallerBulletin into
 * a memory sink, and LastCallersLines builds the lines expected around a format's labels and rows.
 * Expected text is written with readable box characters and turned into code page 437 bytes before
 * it is compared. The later tests call the title, footer, row and colour functions directly, so a
 * failure there points at one piece instead of the whole bulletin. No state is shared between the
 * tests.
 */
#include "bulletin/caller_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/bulletin_bytes.h"
#include "doubles/counting_spinner.h"
#include "doubles/line_counting_spinner.h"
#include "doubles/session_builder.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::BulletinBytes;
using testing::CountingSpinner;
using testing::Cp437;
using testing::LineCountingSpinner;
using testing::MakeSession;

// A caller who is not new, so the row is in the caller colour. The chat was requested but never
// started, which the chat cell shows as R instead of a check mark.
SessionRecord PatExample() {
  return MakeSession({.name = "PAT EXAMPLE",
                      .date = "03/14/95",
                      .on = "21:05",
                      .off = "21:47",
                      .speed = "14400",
                      .graphics = "ANS",
                      .node = "2",
                      .messages = 2,
                      .downloads = 12,
                      .doors = 1,
                      .read_bulletin = true,
                      .chat_requested = true,
                      .carrier_lost = true,
                      .mail_door = true,
                      .speed_suffix_e = true});
}

// The counterpart of PatExample: a new user, in the other row colour, whose chat did start and
// therefore gets the check mark. The speed carries a leading blank to fill its five columns.
SessionRecord SamSample() {
  return MakeSession({.name = "SAM SAMPLE",
                      .date = "03/14/95",
                      .on = "20:10",
                      .off = "20:31",
                      .speed = " 2400",
                      .graphics = "ASC",
                      .node = "1",
                      .uploads = 3,
                      .read_newsletter = true,
                      .chat_requested = true,
                      .chat_started = true,
                      .new_user = true,
                      .keyboard_timeout = true});
}

// A caller list of three entries: two callers, newest first, then a blank entry.
std::vector<SessionRecord> TwoCallersAndABlank() {
  // The blank entry is there because the table frames a row for it too, where the JSON list leaves
  // out an entry without a name.
  return {PatExample(), SamSample(), BlankSession()};
}

// Settings for a table of three entries titled "Last Callers", in the given format.
Settings LastCallersSettings(std::int16_t format) {
  // Colours, check mark, first line and last line keep their defaults, and the colour codes in the
  // expected lines below are those defaults.
  Settings settings;
  settings.TitleText = "Last Callers";
  // WriteCallerBulletin takes its number of rows from the list it is given, so this value does not
  // shape the expected bytes.
  settings.NumCallers = 3;
  settings.Format = format;
  return settings;
}

// Sink and spinner are new for each call, so two results can be compared without bytes of an
// earlier bulletin in them.
std::string Written(const Settings& settings, const std::vector<SessionRecord>& callers) {
  MemorySink sink;
  CountingSpinner spinner;
  WriteCallerBulletin(sink, settings, callers, spinner);
  return sink.bytes();
}

// The lines of the "Last Callers" table that every format shares, around its labels and rows.
std::vector<std::string> LastCallersLines(const std::string& labels,
                                          const std::vector<std::string>& rows) {
  // Neighbouring literals join, so this is four lines: title, top edge, labels at index 2 and
  // panel top at index 3. UnknownFormatFramesEmptyRows relies on these positions.
  std::vector<std::string> lines = {
      "@X09 ─────────────────────────────── Last Callers ─────────────────────────────────",
      "@X0F ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08",
      labels,
      "@X0F "
      "@X7F▌@X78▐@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@"
      "X7F▌@X78▐@X08",
  };
  // Rows belong between the panel's top and its bottom, from index 4 on.
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(
      "@X0F "
      "@X7F▌@X78▐@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@"
      "X7F▌@X78▐@X08");
  lines.push_back(
      "@X08 ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X08");
  // The footer is followed at once by the end code, with no line end between them, so both belong
  // to one expected line.
  lines.push_back(
      "@X08 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ Kavlor 1.00 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░@X07");
  // The conversion comes last and covers labels and rows as well, so callers pass those as
  // readable literals. A line put in after this function returns has to be converted by its own
  // test.
  for (std::string& line : lines) line = Cp437(line);
  return lines;
}

TEST(WriteCallerBulletinToTest, TwoCallersInEachFormat) {
  // Zero counters, unset flags and empty texts all come out as blanks, so a blank entry gives the
  // same 74 blanks in each format, in the colour of a caller who is not new.
  const std::string blank_row =
      "@X0F @X7F▌@X78▐@X09                                                                         "
      " @X7F▌@X78▐@X08";
  // The two callers differ in the flags that just one format shows: in format 2 Pat has a mark
  // under E for the speed suffix and Sam one under K for the keyboard timeout. Formats 1 and 3
  // have no cell for either, so those flags leave no trace there.
  static const struct {
    std::int16_t format;
    std::string labels;
    std::vector<std::string> rows;
  } cases[] = {
      {1,
       "@X0F @X7F▌@X70  Name                    Date   On   Off  Speed GFX MS DL UL DR B N C O D  "
       "@X78▐@X08",
       {"@X0F @X7F▌@X78▐@X09 PAT EXAMPLE            03/14 21:05 21:47 14400 ANS  2 12     1 √   R "
        "√ √ @X7F▌@X78▐@X08",
        "@X0F @X7F▌@X78▐@X0C SAM SAMPLE             03/14 20:10 20:31  2400 ASC        3      √ √  "
        "   @X7F▌@X78▐@X08",
        blank_row}},
      {2,
       "@X0F @X7F▌@X70  Name                    Date   On  Speed GFX MS DL UL DR B N C O K D E #  "
       "@X78▐@X08",
       {"@X0F @X7F▌@X78▐@X09 PAT EXAMPLE            03/14 21:05 14400 ANS  2 12     1 √   R √   √ "
        "√ 2 @X7F▌@X78▐@X08",
        "@X0F @X7F▌@X78▐@X0C SAM SAMPLE             03/14 20:10  2400 ASC        3      √ √   √    "
        " 1 @X7F▌@X78▐@X08",
        blank_row}},
      {3,
       "@X0F @X7F▌@X70  Name                    Date   On   Off  Speed GFX MS DL UL DR QWK CH ND  "
       "@X78▐@X08",
       {"@X0F @X7F▌@X78▐@X09 PAT EXAMPLE            03/14 21:05 21:47 14400 ANS  2 12     1  √   R "
        " 2 @X7F▌@X78▐@X08",
        "@X0F @X7F▌@X78▐@X0C SAM SAMPLE             03/14 20:10 20:31  2400 ASC        3         √ "
        " 1 @X7F▌@X78▐@X08",
        blank_row}},
  };
  for (const auto& c : cases) {
    // Expected and written bytes are compared as one string, so a wrong line end or a missing
    // colour code fails as well as a wrong cell.
    std::string want = BulletinBytes(LastCallersLines(c.labels, c.rows));
    EXPECT_EQ(Written(LastCallersSettings(c.format), TwoCallersAndABlank()), want)
        << "Format " << c.format;
  }
}

TEST(WriteCallerBulletinToTest, UnknownFormatFramesEmptyRows) {
  // The values lie just below and just above the known formats 1 to 3, then below zero and far
  // above.
  for (std::int16_t format : {0, 4, -1, 100}) {
    std::string bytes = Written(LastCallersSettings(format), TwoCallersAndABlank());
    std::string labels = Cp437("@X0F @X7F▌@X70@X78▐@X08");
    // The row holds a single blank between its side frames, not 74, and carries no row colour
    // code.
    std::string row = Cp437("@X0F @X7F▌@X78▐ @X7F▌@X78▐@X08");
    // One row for each of the three entries, the blank one included.
    std::vector<std::string> rows(3, row);
    std::vector<std::string> lines = LastCallersLines("", {});
    lines[2] = labels;
    // Index 4 is the first place after the four head lines, so the rows land before the panel's
    // bottom.
    lines.insert(lines.begin() + 4, rows.begin(), rows.end());
    EXPECT_EQ(bytes, BulletinBytes(lines)) << "Format " << format;
  }
}

TEST(WriteCallerBulletinToTest, SpinsOnceBeforeEachRow) {
  static const struct {
    const char* name;
    std::int16_t format;
    std::size_t entries;
  } cases[] = {
      {"one entry", 1, 1},
      {"three entries", 2, 3},
      {"full list of 100", 3, 100},
      {"unknown format", 9, 5},
  };
  for (const auto& c : cases) {
    Settings settings = LastCallersSettings(c.format);
    // Without a line end this text shares its line with the title, so the head still counts as
    // four lines.
    settings.FirstLine = "head without line end";
    std::vector<SessionRecord> callers(c.entries, PatExample());
    MemorySink sink;
    // The spinner watches the sink that the bulletin is written to, and notes at each spin how
    // many lines it holds.
    LineCountingSpinner spinner(sink);
    WriteCallerBulletin(sink, settings, callers, spinner);
    // Title, top edge, labels and panel top stand before the first row.
    std::vector<std::size_t> want;
    // Three entries give 4, 5 and 6. A spin after its row would give 5, 6 and 7, and a single spin
    // for the whole table would give one number.
    for (std::size_t i = 0; i < c.entries; ++i) want.push_back(4 + i);
    EXPECT_EQ(spinner.lines_at_spin, want) << c.name;
  }
}

TEST(WriteCallerBulletinToTest, FirstAndLastLineWrappedAroundTheBox) {
  static const struct {
    const char* name;
    std::string first;
    std::string last;
  } cases[] = {
      {"both empty", "", ""},
      {"codes and text", "@X0E>> ", "@X0A bye"},
      {"last line with line ends", "", "\r\nmore\r\n"},
  };
  for (const auto& c : cases) {
    Settings settings = LastCallersSettings(1);
    settings.FirstLine = c.first;
    settings.LastLine = c.last;
    std::string bytes = Written(settings, TwoCallersAndABlank());
    // The comparison text keeps the default first and last line, which must be empty for the sum
    // below to hold.
    std::string plain = Written(LastCallersSettings(1), TwoCallersAndABlank());
    // Both texts are passed on unchanged, so line ends inside the last line stay as they are and
    // none is added.
    EXPECT_EQ(bytes, c.first + plain + c.last) << c.name;
    // The title's colour code follows the first line directly, so a colour set by the first line
    // does not reach the title.
    EXPECT_EQ(bytes.substr(c.first.size(), 4), "@X09") << c.name;
    // The end code stands before the last line, which therefore starts in white on black unless it
    // brings its own code.
    EXPECT_EQ(plain.substr(plain.size() - 4), "@X07") << c.name;
  }
}

// The title starts at column 39 less half its length, rounded down, but not before column 1, with
// a blank on either side. "Last Callers" has 12 characters, so its leading blank is at 39 - 6 =
// 33, after one blank and 31 rules; its 14 columns leave 33 rules up to column 79.
TEST(TitleLineTest, CentresTheTitleOnTheRule) {
  const std::string rule = Cp437("─");
  auto rules = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += rule;
    return out;
  };
  // 77 characters and two blanks are exactly the 79 columns of the line, so this is the longest
  // title that keeps both blanks.
  const std::string t77(77, 'T');
  // The V at the end shows that the 78th character still stands and that it is the trailing blank
  // which falls off.
  const std::string t78 = std::string(77, 'U') + "V";
  const std::string t90(90, 'W');
  static const struct {
    const char* name;
    std::string title;
    std::string want;
  } cases[] = {
      {"empty", "", " " + rules(37) + "  " + rules(39)},
      {"Last Callers", "Last Callers", " " + rules(31) + " Last Callers " + rules(33)},
      {"odd length", "ABC", " " + rules(36) + " ABC " + rules(37)},
      {"one character", "X", " " + rules(37) + " X " + rules(38)},
      {"77 characters fill the line", t77, " " + t77 + " "},
      {"78 characters start at column 1", t78, " " + t78},
      {"longer texts are cut at column 79", t90, " " + t90.substr(0, 78)},
  };
  for (const auto& c : cases) {
    std::string got = TitleLine(c.title);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The label has 13 characters, so it starts at 41 - 6 = 35, after one blank and 33 shades, and
// leaves 32 shades up to column 79.
TEST(FooterLineTest, NameAndVersionOnShading) {
  std::string shade = Cp437("░");
  std::string want = " ";
  for (int i = 0; i < 33; ++i) want += shade;
  want += " Kavlor 1.00 ";
  for (int i = 0; i < 32; ++i) want += shade;
  EXPECT_EQ(FooterLine(), want);
  EXPECT_EQ(FooterLine().size(), 79u);
}

TEST(CallerRowTextTest, CellsStandUnderTheirHeadings) {
  SessionRecord long_name = PatExample();
  SetFixed(long_name.Name, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // Each counter has three columns: 100 fills them, 1234 keeps 234, -5 gets a leading blank and
  // 999 touches it, which gives "100234 -5999".
  SessionRecord counts =
      MakeSession({.messages = 100, .downloads = 1234, .uploads = -5, .doors = 999});
  // Every text of the log: the table cuts the name after its code became "?".
  SessionRecord hostile = MakeSession({.name = "\x1B[2J\tABCDEFGHIJKLMN@X4FZZZ",
                                       .date = "@X1E/14",
                                       .on = "\x07:05",
                                       .speed = "\x08@XF0",
                                       .graphics = "ANS",
                                       .node = "\x7F"});
  SessionRecord flags = BlankSession();
  // The flags get different nonzero values, because a cell is checked by comparing with kFalse and
  // not with kTrue.
  flags.ReadBulletin = 1;
  flags.ReadNewsletter = 7;
  flags.MailDoor = -2;
  flags.CarrierLost = kTrue;
  // The sums of blanks follow the columns: 23 for the name, four cells of 6 for date, both times
  // and speed, 4 for graphics, then 12 for the counters. With an empty check mark each set flag
  // cell loses one column while an unset one keeps its two, so Pat's three marks make that row 71
  // characters long.
  static const struct {
    const char* name;
    SessionRecord entry;
    std::int16_t format;
    std::string check;
    std::string want;
  } cases[] = {
      {"name cut to 22, date to MM/DD", long_name, 1, "\xFB",
       Cp437(" ABCDEFGHIJKLMNOPQRSTUV 03/14 21:05 21:47 14400 ANS  2 12     1 √   R √ √ ")},
      {"wide counts keep their last digits", counts, 1, "\xFB",
       std::string(23 + 6 * 4 + 4, ' ') + "100234 -5999" + std::string(11, ' ')},
      {"any nonzero flag is checked", flags, 1, "*",
       std::string(23 + 6 * 4 + 4 + 12, ' ') + " * *   * * "},
      {"empty check mark narrows the row", PatExample(), 1, "",
       " PAT EXAMPLE            03/14 21:05 21:47 14400 ANS  2 12     1    R   "},
      {"format 3 mail door and node", flags, 3, "*",
       std::string(23 + 6 * 4 + 4 + 12, ' ') + "  *        "},
      {"unknown format has no cells", PatExample(), 0, "\xFB", ""},
      {"control bytes and colour codes of the log", hostile, 2, "*",
       " ?[2J?ABCDEFGHIJKLMN?X4 ?X1E/ ?:05  ??XF0 ANS" + std::string(12 + 14, ' ') + " ? "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallerRowText(c.entry, c.format, c.check), c.want) << c.name;
  }
}

// A row has two frame halves on each side and the label bar one, so 2 + 74 + 2 and 1 + 76 + 1 both
// fill the 78 columns of the edge. This holds for a check mark of one byte.
TEST(CallerRowTextTest, EveryRowIs74Characters) {
  for (std::int16_t format : {1, 2, 3}) {
    for (const SessionRecord& entry : TwoCallersAndABlank()) {
      EXPECT_EQ(CallerRowText(entry, format, "\xFB").size(), 74u) << "Format " << format;
    }
    EXPECT_EQ(ColumnLabels(format).size(), 76u) << "Format " << format;
  }
}

// The settings use different colours, so a code built from the wrong one shows up. The background
// digit comes first: yellow on blue is @X1E.
TEST(CallerCodesForTest, EachCodeTakesItsOwnSettings) {
  Settings settings;
  settings.TitleFG = "Yellow";
  settings.TitleBG = "Blue";
  // The order is bar background, highlight, shadow, which gives @X3A for the highlight and @X34
  // for the shadow.
  settings.PCH_Options = {"Cyan", "BrightGreen", "Red"};
  settings.LabelFG = "Magenta";
  settings.InteriorBG = "Brown";
  settings.CallerFG = "BrightCyan";
  settings.NewUserFG = "BrightMagenta";
  // The new-user section's bar colours must not reach this table.
  settings.NU_Options = {"Gray", "Gray", "Gray"};
  CallerBulletinCodes codes = CallerCodesFor(settings);
  static const struct {
    const char* name;
    // A pointer to the member lets one loop compare the fields and name the one that differs.
    Text CallerBulletinCodes::*field;
    std::string want;
  } cases[] = {
      {"TitleCode", &CallerBulletinCodes::TitleCode, "@X1E"},
      {"EdgeHighlightCode", &CallerBulletinCodes::EdgeHighlightCode, "@X0A"},
      {"EdgeShadowCode", &CallerBulletinCodes::EdgeShadowCode, "@X04"},
      {"BarHighlightCode", &CallerBulletinCodes::BarHighlightCode, "@X3A"},
      {"BarShadowCode", &CallerBulletinCodes::BarShadowCode, "@X34"},
      {"LabelCode", &CallerBulletinCodes::LabelCode, "@X35"},
      {"PanelTopCode", &CallerBulletinCodes::PanelTopCode, "@X64"},
      {"PanelBottomCode", &CallerBulletinCodes::PanelBottomCode, "@X6A"},
      {"SideFrame", &CallerBulletinCodes::SideFrame, "@X3A\xDD@X34\xDE"},
      {"CallerRowCode", &CallerBulletinCodes::CallerRowCode, "@X6B"},
      {"NewUserRowCode", &CallerBulletinCodes::NewUserRowCode, "@X6D"},
  };
  for (const auto& c : cases) EXPECT_EQ(codes.*(c.field), c.want) << c.name;
}

// A flag of 1 must choose the new user's colour just as kTrue does, since RowCode tests for
// anything other than kFalse.
TEST(RowCodeTest, NewUsersStandOut) {
  CallerBulletinCodes codes = CallerCodesFor(Settings{});
  static const struct {
    Flag new_user;
    const char* want;
  } cases[] = {{kFalse, "@X09"}, {kTrue, "@X0C"}, {1, "@X0C"}};
  for (const auto& c : cases) {
    SessionRecord entry = BlankSession();
    entry.NewUser = c.new_user;
    EXPECT_EQ(RowCode(codes, entry), c.want) << "NewUser " << c.new_user;
  }
}

}  // namespace
}  // namespace kavlor
