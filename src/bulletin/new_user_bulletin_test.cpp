/*
 * Checks the new-user bulletin byte by byte against literal lines, and then its parts one at a
 * time: banner, centred text, row, colour codes and the test for being due. The expected lines are
 * typed with UTF-8 glyphs and go through Cp437, because the bulletin holds one byte per character.
 * BulletinLines puts the literals together in the order of the writer, and BulletinBytes turns
 * them into the bytes a MemorySink should hold. The due tests work on files in a temporary
 * directory.
 */
#include "bulletin/new_user_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/bulletin_bytes.h"
#include "doubles/line_counting_spinner.h"
#include "doubles/session_builder.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::BulletinBytes;
using testing::Cp437;
using testing::LineCountingSpinner;

// Spelled out in full instead of being built from bars, so a wrong bar width or gap in
// WelcomeBanner shows up as a difference.
const char* const kBannerLines[5] = {
    "@X0F    ▐@X23██@X08▌      @X0F▐@X23██@X08▌@X0F▐@X23██████@X08▌@X0F▐@X23██@X08▌     "
    "@X0F▐@X23███████@X08▌@X0F▐@X23███████@X08▌@X0F▐@X23████████████@X08▌@X0F▐@X23██████@X08▌",
    "@X0F    ▐@X32░░@X08▌      @X0F▐@X32░░@X08▌@X0F▐@X32░░@X08▌    @X0F▐@X32░░@X08▌     "
    "@X0F▐@X32░░@X08▌     @X0F▐@X32░░@X08▌ @X0F▐@X32░░@X08▌@X0F▐@X32░░@X08▌ @X0F▐@X32░░@X08▌ "
    "@X0F▐@X32░░@X08▌@X0F▐@X32░░@X08▌",
    "@X0F    ▐@X23▒▒@X08▌ @X0F▐@X23▒▒@X08▌ @X0F▐@X23▒▒@X08▌@X0F▐@X23▒▒▒▒▒@X08▌ @X0F▐@X23▒▒@X08▌    "
    " @X0F▐@X23▒▒@X08▌     @X0F▐@X23▒▒@X08▌ @X0F▐@X23▒▒@X08▌@X0F▐@X23▒▒@X08▌ @X0F▐@X23▒▒@X08▌ "
    "@X0F▐@X23▒▒@X08▌@X0F▐@X23▒▒▒▒▒@X08▌",
    "@X0F    ▐@X23░░@X08▌ @X0F▐@X23░░@X08▌ @X0F▐@X23░░@X08▌@X0F▐@X23░░@X08▌    @X0F▐@X23░░@X08▌    "
    " @X0F▐@X23░░@X08▌     @X0F▐@X23░░@X08▌ @X0F▐@X23░░@X08▌@X0F▐@X23░░@X08▌      "
    "@X0F▐@X23░░@X08▌@X0F▐@X23░░@X08▌",
    "@X0F    ▐@X2F            @X08▌@X0F▐@X2F      @X08▌@X0F▐@X2F       @X08▌@X0F▐@X2F       "
    "@X08▌@X0F▐@X2F       @X08▌@X0F▐@X2F  @X08▌      @X0F▐@X2F  @X08▌@X0F▐@X2F      @X08▌",
};

// A new user's noon session with these fields and four messages.
SessionRecord NewUser(const char* name, const char* date, const char* speed, const char* graphics) {
  // The new_user flag is set for every session made here; a test that needs an old caller has to
  // clear it afterwards.
  return testing::MakeSession({.name = name,
                               .date = date,
                               .on = "12:00",
                               .off = "12:30",
                               .speed = speed,
                               .graphics = graphics,
                               .messages = 4,
                               .new_user = true});
}

// A new-user list of ten entries, the first three filled.
std::vector<SessionRecord> ThreeNewUsersOfTen() {
  // The seven entries left blank make the writer stop before the end of the vector.
  std::vector<SessionRecord> list(10, BlankSession());
  // The speed field is five characters wide, so a four-digit speed carries a leading blank to line
  // up with "28800".
  list[0] = NewUser("SAM SAMPLE", "03/14/95", " 2400", "ASC");
  list[1] = NewUser("KIM TESTER", "03/12/95", "28800", "RIP");
  // Without a graphics mode the row ends in the four blanks after "baud".
  list[2] = NewUser("LOU DEMO", "03/11/95", " 9600", "");
  return list;
}

// Settings with the new-user bulletin switched on and its welcome and end texts set.
Settings NewUserSettings() {
  // The colours stay at their defaults, which the "@X71", "@X0C", "@X0F" and "@X08" of the
  // expected lines depend on.
  Settings settings;
  settings.CreateNewUserBulletin = true;
  // The writing tests do not open this file; the due tests replace the name with a path in their
  // own directory.
  settings.NewUserBulletinFile = "NEWUSER.BBS";
  settings.WelcomeText = "Welcome to our newest callers!";
  settings.EndText = "Say hello to them!";
  return settings;
}

// Counts the visible characters of a bulletin line: everything but its "@X" codes.
std::size_t VisibleLength(const std::string& line) {
  // Counts bytes, so the line must already be in CP437: a UTF-8 block glyph would count as three.
  std::size_t n = 0;
  for (std::size_t i = 0; i < line.size();) {
    // A code is four bytes, "@X" and two digits. The length check makes an "@X" cut off at the end
    // of the line count as visible text.
    if (line.compare(i, 2, "@X") == 0 && i + 4 <= line.size()) {
      i += 4;
    } else {
      ++n;
      ++i;
    }
  }
  return n;
}

// 79 glyphs between two codes: the highlight colour opens the bar and the shadow colour follows
// it.
const std::string kBarOver = Cp437(
    "@X0F▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄@X08");
// Unlike the bar above the text, this one is in the shadow colour from its start.
const std::string kBarUnder = Cp437(
    "@X08▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀@X08");
// Ends with "@X07", after which the writer puts LastLine.
const std::string kFooter = Cp437(
    "@X08 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ Kavlor 1.00 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░@X07");

// The lines of a bulletin with the default colours around its welcome, rows and end text.
std::vector<std::string> BulletinLines(const std::string& welcome,
                                       const std::vector<std::string>& rows,
                                       const std::string& end) {
  // Gives twelve lines plus one for each row: five of the banner, three around the welcome, three
  // around the end text and the footer.
  std::vector<std::string> lines;
  // The banner literals are still UTF-8 here. The bars and the footer were converted where they
  // are defined, and the texts and rows are plain ASCII.
  for (const char* line : kBannerLines) lines.push_back(Cp437(line));
  lines.push_back(kBarOver);
  lines.push_back(welcome);
  lines.push_back(kBarUnder);
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(kBarOver);
  lines.push_back(end);
  lines.push_back(kBarUnder);
  lines.push_back(kFooter);
  return lines;
}

// The welcome line, the end line and the rows of ThreeNewUsersOfTen in the default colours.
const std::string kWelcomeLine =
    "@X71                       Welcome to our newest callers!                          ";
// The text has 18 characters, so it starts at column 39 - 9 = 30, after 29 blanks; the 30
// characters of the welcome start at column 24.
const std::string kEndLine =
    "@X71                             Say hello to them!                                ";
// The name is padded to 25 characters and followed by three blanks, so the dates share a column
// whatever the name's length.
const std::vector<std::string> kThreeNewUserRows = {
    "@X0C     SAM SAMPLE                  03/14/95     2400 baud    ASCII Graphics",
    "@X0C     KIM TESTER                  03/12/95    28800 baud    RIP Graphics",
    "@X0C     LOU DEMO                    03/11/95     9600 baud    ",
};

TEST(WriteNewUserBulletinToTest, ThreeNewUsers) {
  MemorySink sink;
  // The spinner is given the sink so that it can note how many lines are written at each spin.
  LineCountingSpinner spinner(sink);
  WriteNewUserBulletin(sink, NewUserSettings(), ThreeNewUsersOfTen(), spinner);
  std::vector<std::string> want = BulletinLines(kWelcomeLine, kThreeNewUserRows, kEndLine);
  // Checks the expectation itself before it is used: twelve fixed lines and three rows.
  ASSERT_EQ(want.size(), 15u);
  EXPECT_EQ(sink.bytes(), BulletinBytes(want));
  // Three rows and the blank entry that ends the list; each spin comes before its row.
  EXPECT_EQ(spinner.lines_at_spin, (std::vector<std::size_t>{8, 9, 10, 11}));
}

TEST(WriteNewUserBulletinToTest, RowsAndSpinsFollowTheList) {
  // With no blank entry the loop runs to the end of the vector, so there are as many spins as
  // rows.
  std::vector<SessionRecord> full(4, NewUser("ANN", "01/02/95", "33600", "ANS"));
  // BOB stands behind a blank entry and must not appear, since the writer stops at the blank and
  // does not skip it.
  std::vector<SessionRecord> gap = {NewUser("ANN", "01/02/95", "33600", "ANS"), BlankSession(),
                                    NewUser("BOB", "01/02/95", "33600", "ANS")};
  static const struct {
    const char* name;
    std::vector<SessionRecord> list;
    std::size_t rows;
    std::size_t spins;
  } cases[] = {
      {"empty list", std::vector<SessionRecord>(10, BlankSession()), 0, 1},
      {"full list", full, 4, 4},
      {"one of three", {full[0], BlankSession(), BlankSession()}, 1, 2},
      {"a blank entry ends the rows", gap, 1, 2},
  };
  for (const auto& c : cases) {
    MemorySink sink;
    LineCountingSpinner spinner(sink);
    WriteNewUserBulletin(sink, NewUserSettings(), c.list, spinner);
    // Every row is expected to equal that of entry 0, which holds because the rows shown within a
    // list are alike. Entry 0 must exist even when no rows are expected, so the empty case uses
    // ten blank entries and not an empty vector.
    std::vector<std::string> rows(c.rows, NewUserRow(c.list[0], "@X0C"));
    EXPECT_EQ(sink.bytes(), BulletinBytes(BulletinLines(kWelcomeLine, rows, kEndLine))) << c.name;
    EXPECT_EQ(spinner.lines_at_spin.size(), c.spins) << c.name;
  }
}

TEST(WriteNewUserBulletinToTest, FirstAndLastLineOfTheCallerHistorySection) {
  Settings settings = NewUserSettings();
  // Neither text has a line end of its own, so the expected bytes join them directly to the banner
  // and to the closing code.
  settings.FirstLine = "@X0Ehead ";
  settings.LastLine = " tail";
  MemorySink sink;
  LineCountingSpinner spinner(sink);
  WriteNewUserBulletin(sink, settings, ThreeNewUsersOfTen(), spinner);
  std::string want = "@X0Ehead " +
                     BulletinBytes(BulletinLines(kWelcomeLine, kThreeNewUserRows, kEndLine)) +
                     " tail";
  EXPECT_EQ(sink.bytes(), want);
}

TEST(WelcomeBannerTest, FixedLinesWithTheirSizes) {
  // Each bar brings three codes of four bytes: the first line has 8 bars, so 96 bytes of codes and
  // 75 visible characters make 171. The third has 12 bars, and 144 + 74 = 218.
  static const struct {
    std::size_t bytes;
    std::size_t visible;
  } cases[] = {{171, 75}, {203, 71}, {218, 74}, {203, 71}, {171, 75}};
  const auto& banner = WelcomeBanner();
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("banner line " + std::to_string(i + 1));
    EXPECT_EQ(banner[i], Cp437(kBannerLines[i]));
    EXPECT_EQ(banner[i].size(), cases[i].bytes);
    EXPECT_EQ(VisibleLength(banner[i]), cases[i].visible);
    // The last bar of a line has no gap, so each line ends with a frame half.
    EXPECT_NE(banner[i].back(), ' ');
  }
  // Twenty bytes hold the indent and the whole first bar: three codes make 12, the indent 4, the
  // two frame halves 2 and the fill 2.
  EXPECT_EQ(banner[0].substr(0, 20), Cp437("@X0F    ▐@X23██@X08▌"));
  EXPECT_EQ(banner[4].substr(banner[4].size() - 20), Cp437("@X0F▐@X2F      @X08▌"));
}

TEST(CentredLineTest, PlacesTextAroundColumn39) {
  // The longest text that the formula itself places at column 1: 77 / 2 is 38, and 39 - 38 = 1.
  const std::string t77(77, 'a');
  // Here the formula gives 39 - 39 = 0, so this case tests the lower limit of the start column.
  const std::string t78 = std::string(78, 'b');
  // The six d's lie past column 79 and must be missing from the result.
  const std::string t85 = std::string(79, 'c') + "dddddd";
  static const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"empty", "", std::string(79, ' ')},
      {"Welcome! at column 35", "Welcome!",
       std::string(34, ' ') + "Welcome!" + std::string(37, ' ')},
      {"odd length ABC at column 38", "ABC", std::string(37, ' ') + "ABC" + std::string(39, ' ')},
      {"77 characters at column 1", t77, t77 + "  "},
      {"78 characters at column 1", t78, t78 + " "},
      {"longer texts cut at column 79", t85, std::string(79, 'c')},
  };
  for (const auto& c : cases) EXPECT_EQ(CentredLine(c.text), c.want) << c.name;
}

// The "@X1E" case shows that the row code is passed through unchanged. In the last case each
// control byte, and the "@" of each "@X" or "@x", becomes one "?", so the replacement keeps the
// length of the field and the columns after it stay in place.
TEST(NewUserRowTest, NameDateSpeedAndGraphics) {
  static const struct {
    const char* name;
    SessionRecord entry;
    std::string row_code;
    std::string want;
  } cases[] = {
      {"ASCII", NewUser("SAM SAMPLE", "03/14/95", " 2400", "ASC"), "@X0C",
       "@X0C     SAM SAMPLE                  03/14/95     2400 baud    ASCII Graphics"},
      {"ANSI", NewUser("SAM SAMPLE", "03/14/95", " 2400", "ANS"), "@X0C",
       "@X0C     SAM SAMPLE                  03/14/95     2400 baud    ANSI Graphics"},
      {"RIP", NewUser("SAM SAMPLE", "03/14/95", " 2400", "RIP"), "@X0C",
       "@X0C     SAM SAMPLE                  03/14/95     2400 baud    RIP Graphics"},
      {"blank graphics", NewUser("SAM SAMPLE", "03/14/95", " 2400", ""), "@X0C",
       "@X0C     SAM SAMPLE                  03/14/95     2400 baud    "},
      {"unknown graphics", NewUser("SAM SAMPLE", "03/14/95", " 2400", "asc"), "@X0C",
       "@X0C     SAM SAMPLE                  03/14/95     2400 baud    "},
      {"name of 25 characters", NewUser("ABCDEFGHIJKLMNOPQRSTUVWXY", "03/14/95", "14400", "ANS"),
       "@X1E", "@X1E     ABCDEFGHIJKLMNOPQRSTUVWXY   03/14/95    14400 baud    ANSI Graphics"},
      {"control bytes and colour codes of the log",
       NewUser("\x1B[31mRED\tTAB @x4fHACKER@X", "@X1E\x07/95", "\x08\x08@X0", "ANS"), "@X0C",
       "@X0C     ?[31mRED?TAB ?x4fHACKER?X   ?X1E?/95    ???X0 baud    ANSI Graphics"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewUserRow(c.entry, c.row_code), c.want) << c.name;
}

TEST(NewUserCodesForTest, EachCodeTakesItsOwnSettings) {
  Settings settings;
  // In the order BarBG, BarHighlight, BarShadow. The three colours differ, so a code that took the
  // wrong one would fail.
  settings.NU_Options = {"Cyan", "BrightGreen", "Red"};
  // The caller history section's bar colours must not reach this bulletin.
  settings.PCH_Options = {"Gray", "Gray", "Gray"};
  settings.WelcomeTextFG = "Yellow";
  settings.EndTextFG = "Magenta";
  settings.NewUserTextFG = "BrightCyan";
  settings.NewUserTextBG = "Brown";
  NewUserBulletinCodes codes = NewUserCodesFor(settings);
  static const struct {
    const char* name;
    Text NewUserBulletinCodes::*field;
    const char* want;
  } cases[] = {
      {"NuHighlightCode", &NewUserBulletinCodes::NuHighlightCode, "@X0A"},
      {"NuShadowCode", &NewUserBulletinCodes::NuShadowCode, "@X04"},
      {"WelcomeCode", &NewUserBulletinCodes::WelcomeCode, "@X3E"},
      {"EndTextCode", &NewUserBulletinCodes::EndTextCode, "@X35"},
      {"NuRowCode", &NewUserBulletinCodes::NuRowCode, "@X6B"},
  };
  // The member pointer lets one loop check all five codes: Brown behind BrightCyan, for example,
  // must give "@X6B" in NuRowCode.
  for (const auto& c : cases) EXPECT_EQ(codes.*(c.field), c.want) << c.name;
}

// The cases cross the switch, the state of the file and the flag of the newest caller. With the
// switch off, neither a missing file nor a new caller makes the bulletin due.
TEST(NewUserBulletinDueTest, SwitchFileAndNewestCaller) {
  enum class File { kMissing, kEmpty, kContent };
  static const struct {
    const char* name;
    const char* create;  // CreateNewUserBulletin as written in the INI file
    File file;
    Flag newest_new_user;
    bool want;
  } cases[] = {
      {"switched off, no file", "NO", File::kMissing, kTrue, false},
      {"switched off, empty file", "NO", File::kEmpty, kFalse, false},
      {"switched off by an empty value", "", File::kMissing, kFalse, false},
      {"TRUE is not yes", "TRUE", File::kMissing, kFalse, false},
      {"file with content, newest caller not new", "YES", File::kContent, kFalse, false},
      {"file with content, newest caller new", "YES", File::kContent, kTrue, true},
      {"file missing", "YES", File::kMissing, kFalse, true},
      {"file empty", "Y", File::kEmpty, kFalse, true},
      {"any Y switches it on", "MAYBE", File::kMissing, kFalse, true},
      {"held in small letters", "yes", File::kMissing, kFalse, true},
  };
  for (const auto& c : cases) {
    // Made anew inside the loop, so that a file written for one case is not there for the next.
    testing::TempDir dir;
    if (c.file == File::kEmpty) dir.Write("NEWUSER.BBS", "");
    if (c.file == File::kContent) dir.Write("NEWUSER.BBS", "old bulletin");
    Settings settings = NewUserSettings();
    // Going through IsYes ties the table to the INI spelling: "MAYBE" and "yes" switch the
    // bulletin on, "TRUE" and an empty value do not.
    settings.CreateNewUserBulletin = IsYes(c.create);
    settings.NewUserBulletinFile = dir.File("NEWUSER.BBS");
    CallerLists lists;
    lists.CallerList.assign(3, BlankSession());
    lists.CallerList[0] = NewUser("NEWEST", "03/14/95", " 2400", "ANS");
    // Must follow the assignment above, because NewUser returns a record whose flag is already
    // set.
    lists.CallerList[0].NewUser = c.newest_new_user;
    // Only the newest entry counts: an older new user changes nothing.
    lists.CallerList[1] = NewUser("OLDER", "03/13/95", " 2400", "ANS");
    EXPECT_EQ(NewUserBulletinDue({}, settings, lists), c.want) << c.name;
    // Asking never changes the file.
    if (c.file == File::kMissing) {
      EXPECT_FALSE(std::filesystem::exists(settings.NewUserBulletinFile)) << c.name;
    } else {
      EXPECT_TRUE(std::filesystem::exists(settings.NewUserBulletinFile)) << c.name;
    }
  }
}

TEST(NewUserBulletinDueTest, LogWithoutListedCallersIsDueOnlyForAMissingFile) {
  testing::TempDir dir;
  Settings settings = NewUserSettings();
  settings.NewUserBulletinFile = dir.File("NEWUSER.BBS");
  CallerLists lists;
  // The list is not empty here, so entry 0 is read; a blank session does not count as a new user.
  lists.CallerList.assign(15, BlankSession());
  EXPECT_TRUE(NewUserBulletinDue({}, settings, lists));
  // One byte is enough for the file to count as having content, and with no new caller the answer
  // turns to false.
  dir.Write("NEWUSER.BBS", "x");
  EXPECT_FALSE(NewUserBulletinDue({}, settings, lists));
}

}  // namespace
}  // namespace kavlor
