/*
 * Checks the reading of "logged on" and "logged off" lines into a session record, from usual lines
 * to ones that lack a part. Two table-driven tests first fill a record with an earlier session's
 * values, read one line into it, and compare its description with that of a record built from the
 * wanted fields. Starting from used values matters because the scanner reads session after session
 * into the same record, so a field left unwritten would carry over. The last test compares reading
 * in one call with reading in two.
 */
#include "log/log_lines.h"

#include <gtest/gtest.h>

#include "doubles/session_builder.h"
#include "doubles/session_printing.h"
#include "text/text.h"

namespace kavlor {
namespace {

using testing::Describe;
using testing::MakeSession;

// A session with its log-on fields and OffTime filled, as the record holds them before the
// next line is read into it.
SessionRecord EarlierSession() {
  // These values differ from those the log-on table wants, so a field that the reader skips shows
  // up as a mismatch instead of passing by chance.
  return MakeSession({.name = "CY OLDER",
                      .date = "01/02/25",
                      .on = "08:15",
                      .off = "09:40",
                      .speed = " 9600",
                      .graphics = "RIP",
                      .node = "7"});
}

TEST(LogLinesTest, LoggedOnLineFields) {
  static const struct {
    const char* name;
    const char* line;
    // The name ends two positions before "logged on": in the usual line that text starts at 11,
    // which leaves the 9 characters of "ANN ARBOR".
    const char* want_name;
    // The slash is searched from "logged on" onwards, and the date is the eight characters
    // starting two before it.
    const char* want_date;
    const char* want_on;
    // The field is five wide. Eight digits give "10000K" in thousands, which does not fit, so
    // 10000000 becomes "10M" behind two blanks. Where the time is missing, the search for "at"
    // restarts at position 1 and meets the one before the date, hence "12/18".
    const char* want_speed;
    // Taken from the trimmed speed before it is cut to the field, so "14400E" stores "14400" and
    // still sets the flag.
    Flag want_e;
    // One character, five positions after the start of "Node ". A failed search counts as position
    // 0, so the fifth character of the line is taken: "I" from "BO DIAZ", "e" from "logged on".
    const char* want_node;
  } cases[] = {
      {"usual line", "ANN ARBOR logged on at 12/18/26 21:05 at 14400 baud on Node 2", "ANN ARBOR",
       "12/18/26", "21:05", "14400", kFalse, "2"},
      {"short speed is right-justified", "BO logged on at 12/18/26 22:10 at 2400 baud on Node 1",
       "BO", "12/18/26", "22:10", " 2400", kFalse, "1"},
      {"300 baud", "BO logged on at 12/18/26 22:10 at 300 baud on Node 1", "BO", "12/18/26",
       "22:10", "  300", kFalse, "1"},
      {"blanks around the speed are dropped",
       "BO logged on at 12/18/26 22:10 at   2400   baud on Node 1", "BO", "12/18/26", "22:10",
       " 2400", kFalse, "1"},
      {"speed ending in E", "BO logged on at 12/18/26 22:10 at 9600E baud on Node 1", "BO",
       "12/18/26", "22:10", "9600E", kTrue, "1"},
      {"speed ending in small e", "BO logged on at 12/18/26 22:10 at 9600e baud on Node 1", "BO",
       "12/18/26", "22:10", "9600e", kFalse, "1"},
      {"six characters ending in E keep five and the E flag",
       "BO logged on at 12/18/26 22:10 at 14400E baud on Node 1", "BO", "12/18/26", "22:10",
       "14400", kTrue, "1"},
      {"six digits in thousands", "BO logged on at 12/18/26 22:10 at 115200 baud on Node 1", "BO",
       "12/18/26", "22:10", " 115K", kFalse, "1"},
      {"seven digits in thousands", "BO logged on at 12/18/26 22:10 at 1000000 baud on Node 1",
       "BO", "12/18/26", "22:10", "1000K", kFalse, "1"},
      {"eight digits in millions", "BO logged on at 12/18/26 22:10 at 10000000 baud on Node 1",
       "BO", "12/18/26", "22:10", "  10M", kFalse, "1"},
      {"five digits stay as they are", "BO logged on at 12/18/26 22:10 at 57600 baud on Node 1",
       "BO", "12/18/26", "22:10", "57600", kFalse, "1"},
      {"six characters with a letter keep five",
       "BO logged on at 12/18/26 22:10 at 1152OO baud "
       "on Node 1",
       "BO", "12/18/26", "22:10", "1152O", kFalse, "1"},
      {"the node is one character", "BO logged on at 12/18/26 22:10 at 2400 baud on Node 12", "BO",
       "12/18/26", "22:10", " 2400", kFalse, "1"},
      {"the line ends after Node", "BO logged on at 12/18/26 22:10 at 2400 baud on Node ", "BO",
       "12/18/26", "22:10", " 2400", kFalse, " "},
      {"a long name is cut to 25",
       "BARTHOLOMEW MONTGOMERY-SMYTHE logged on at 12/18/26 22:10 at 2400 baud on Node 1",
       "BARTHOLOMEW MONTGOMERY-SM", "12/18/26", "22:10", " 2400", kFalse, "1"},
      {"a one-letter name", "X logged on at 12/18/26 22:10 at 2400 baud on Node 1", "X", "12/18/26",
       "22:10", " 2400", kFalse, "1"},
      {"logged on at position 2 gives an empty name",
       "Xlogged on at 12/18/26 22:10 at 2400 baud on Node 1", "", "12/18/26", "22:10", " 2400",
       kFalse, "1"},
      {"nothing before logged on", "logged on at 12/18/26 22:10 at 2400 baud on Node 1", "",
       "12/18/26", "22:10", " 2400", kFalse, "1"},
      {"no slash: date blank, time searched from the start",
       "BO logged on at 12-18-26 22:10 at 2400 baud on Node 1", "BO", "", "22:10", " 2400", kFalse,
       "1"},
      {"a slash only before logged on does not count",
       "A/B logged on at 12-18-26 22:10 at 2400 baud on Node 1", "A/B", "", "22:10", " 2400",
       kFalse, "1"},
      {"no colon after the date: time blank",
       "BO logged on at 12/18/26 2210 at 2400 baud on Node 1", "BO", "12/18/26", "", "12/18",
       kFalse, "1"},
      {"no baud: speed blank", "BO logged on at 12/18/26 22:10 at 2400 bps on Node 1", "BO",
       "12/18/26", "22:10", "", kFalse, "1"},
      {"baud right after at: speed blank", "BO logged on at 12/18/26 22:10 atbaud on Node 1", "BO",
       "12/18/26", "22:10", "", kFalse, "1"},
      {"baud one blank after at: speed blank", "BO logged on at 12/18/26 22:10 at baud on Node 1",
       "BO", "12/18/26", "22:10", "", kFalse, "1"},
      {"no at after the time: speed from position 3",
       "BO logged on 12/18/26 22:10 2400 baud on Node 1", "BO", "12/18/26", "22:10", "logge",
       kFalse, "1"},
      {"no Node after the time: the fifth character",
       "BO DIAZ logged on at 12/18/26 22:10 at 2400 baud", "BO DIAZ", "12/18/26", "22:10", " 2400",
       kFalse, "I"},
      {"nothing but logged on", "logged on", "", "", "", "", kFalse, "e"},
  };
  for (const auto& c : cases) {
    SessionRecord s = EarlierSession();
    // A counter and a flag that the log-on line must clear, and the E flag, which must be written
    // even when the speed has no E.
    s.MsgCount = 7;
    s.CdRom = kTrue;
    s.SpeedSuffixE = kTrue;
    ReadLogOnLine(c.line, s);
    // The off time, graphics, count and CD-ROM flag set above are not passed here, since none of
    // them may survive the reading.
    SessionRecord want = MakeSession({.name = c.want_name,
                                      .date = c.want_date,
                                      .on = c.want_on,
                                      .speed = c.want_speed,
                                      .node = c.want_node,
                                      .speed_suffix_e = c.want_e == kTrue});
    EXPECT_EQ(Describe(s), Describe(want)) << c.name;
  }
}

TEST(LogLinesTest, LoggedOffLineTime) {
  static const struct {
    const char* name;
    const char* line;
    // The time starts two positions before the first colon. A colon at position 3 is the earliest
    // that works; at 2 the start would be 0, before the line, and the field goes blank.
    const char* want;
  } cases[] = {
      {"usual line", "ANN ARBOR logged off at 21:47", "21:47"},
      {"seconds after the time", "ANN ARBOR logged off at 21:47:09", "21:47"},
      {"time at the very start", "21:47 logged off", "21:47"},
      {"no colon", "ANN ARBOR logged off", ""},
      {"colon at position 1", ":47 logged off", ""},
      {"colon at position 2", "1:47 logged off", ""},
  };
  for (const auto& c : cases) {
    SessionRecord s = EarlierSession();
    ReadLogOffLine(c.line, s);
    // Only OffTime may change, so the wanted record is the same earlier session with that one
    // field replaced.
    SessionRecord want = EarlierSession();
    SetFixed(want.OffTime, c.want);
    EXPECT_EQ(Describe(s), Describe(want)) << c.name;
  }
}

// Reading the name and the other fields apart, as the listing does, gives the whole reading.
TEST(LogLinesTest, NameAndFieldsApartReadAsTheWholeLine) {
  // The last line has no "logged on", so the name is empty and the other searches begin at the
  // first character; its time is still 22:10, because the colon is searched only after the slash.
  static const char* const lines[] = {
      "ANN ARBOR logged on at 12/18/26 21:05 at 14400 baud on Node 2",
      "BO logged on at 12/18/26 22:10 at 115200 baud on Node 1",
      "logged on",
      "Xlogged on at 12-18-26 2210 at baud",
      "no log-on text at all: 12/18/26 22:10 at 2400 baud on Node 3",
  };
  for (const char* line : lines) {
    // Both records start blank because ReadLogOnLine also clears the graphics, off time, counters
    // and flags, which the two separate calls leave alone; from a used record the results would
    // differ.
    SessionRecord whole = BlankSession();
    ReadLogOnLine(line, whole);
    SessionRecord apart = BlankSession();
    ReadLogOnName(line, apart);
    ReadLogOnFields(line, apart);
    EXPECT_EQ(Describe(apart), Describe(whole)) << line;
  }
}

}  // namespace
}  // namespace kavlor
