/*
 * Tests the JSON of the caller lists against a stored document, and the date conversion against a
 * table of cases. Two sample sessions, one nearly full and one with blank fields, go into
 * CallerListsJson with a fixed run time, so the output does not depend on the clock.
 */
#include "bulletin/caller_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kavlor {
namespace {

// A returning caller with counters, flags, node and a name byte beyond ASCII.
SessionRecord ReturningCaller() {
  SessionRecord s = BlankSession();
  // Byte 0x8A is è in code page 437 and has to come out as UTF-8.
  SetFixed(s.Name, "PAT EXAMPL\x8A");
  SetFixed(s.Date, "03/14/95");
  SetFixed(s.OnTime, "21:05");
  SetFixed(s.OffTime, "21:47");
  SetFixed(s.Speed, "14400");
  SetFixed(s.Graphics, "ANS");
  SetFixed(s.Node, "2");
  s.MsgCount = 2;
  s.DownloadCount = 12;
  s.DoorCount = 1;
  s.ReadBulletin = kTrue;
  s.ChatRequested = kTrue;
  s.CarrierLost = kTrue;
  s.SpeedSuffixE = kTrue;
  return s;
}

// A new user of the next century whose log line gave no off time, node or graphics mode.
SessionRecord NewUserWithBlanks() {
  SessionRecord s = BlankSession();
  SetFixed(s.Name, "SAM SAMPLE");
  SetFixed(s.Date, "01/02/03");
  SetFixed(s.OnTime, "20:10");
  // The leading blank is trimmed before the digit check, so this speed becomes the number 2400.
  SetFixed(s.Speed, " 2400");
  s.NewUser = kTrue;
  s.BadPasswordCount = 3;
  return s;
}

std::string ReadTestData(const std::string& name) {
  // Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty text,
  // so the comparison fails.
  std::ifstream in(std::string(KAVLOR_BULLETIN_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CallerListsJsonTest, SmallListsMatchTheCheckedInDocument) {
  CallerLists lists;
  lists.CallerList = {ReturningCaller(), NewUserWithBlanks(), BlankSession()};
  lists.NewUserList = {NewUserWithBlanks(), BlankSession()};
  // The date is given as month, day, year. The year 2026 makes 95 into 1995 and 03 into 2003.
  RunTime time{{12, 24, 2026}, 1, 2, 3};
  // The blank after \xCD ends the escape; a B straight after it would be read as one more hex
  // digit.
  EXPECT_EQ(CallerListsJson(lists, "Previous Callers of the \xCD Board", time),
            ReadTestData("caller_lists.json"));
}

TEST(CallerListsJsonTest, EmptyListsGiveEmptyArrays) {
  CallerLists lists;
  lists.CallerList = {BlankSession()};
  lists.NewUserList = {BlankSession()};
  std::string json = CallerListsJson(lists, "", {{1, 1, 2000}, 0, 0, 0});
  EXPECT_NE(json.find("\"callers\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"new_users\": []"), std::string::npos) << json;
}

// For 2026 the window runs from 1977 to 2076, so 77 and 76 are its two ends. For 2100 it starts at
// 2051, which moves 95 to 2095.
TEST(IsoDateTest, CenturyByTheTrimWindowAndMalformedDates) {
  static const struct {
    const char* name;
    const char* log_date;
    int today_year;
    const char* want;  // nullptr: no date
  } cases[] = {
      {"last century", "03/14/95", 2026, "1995-03-14"},
      {"this century", "01/02/03", 2026, "2003-01-02"},
      {"49 years back is the earliest", "12/31/77", 2026, "1977-12-31"},
      {"50 years ahead is the latest", "01/01/76", 2026, "2076-01-01"},
      {"the window moves with today", "03/14/95", 2100, "2095-03-14"},
      {"month 13", "13/01/95", 2026, nullptr},
      {"day 0", "01/00/95", 2026, nullptr},
      {"a blank date", "        ", 2026, nullptr},
      {"dashes", "03-14-95", 2026, nullptr},
      {"a letter", "03/1x/95", 2026, nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = IsoDate(c.log_date, c.today_year);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.name << ": " << got.value_or("");
    } else {
      // The text none makes a missing date fail the comparison instead of reading an empty
      // optional.
      EXPECT_EQ(got.value_or("none"), c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
