/*
 * Tests the JSON document of the caller lists and the log dates it carries. Two sample records
 * feed a byte-for-byte comparison with a stored document; a table of odd field texts is written to
 * JSON, parsed back and compared value by value. The documents also go to CallerJsonSchemaFaults,
 * whose empty answer stands for a valid one, and a separate test breaks a valid document in known
 * ways to show that the schema does object. Records start from BlankSession, so each test sets
 * just the fields it is about.
 */
#include "bulletin/caller_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "testing/json_schema.h"

namespace kavlor {
namespace {

// A returning caller with counters, flags, node and a name byte beyond ASCII.
SessionRecord ReturningCaller() {
  SessionRecord s = BlankSession();
  // Byte 8A is an e with a grave accent in code page 437 and takes two bytes in UTF-8, so the
  // stored document shows that names are converted.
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
  // With a run in 2026 the window is 1977 to 2076, so year 03 becomes 2003.
  SetFixed(s.Date, "01/02/03");
  SetFixed(s.OnTime, "20:10");
  SetFixed(s.Speed, " 2400");
  s.NewUser = kTrue;
  s.BadPasswordCount = 3;
  return s;
}

// Reads in binary mode because the comparison is byte for byte and line ends must arrive as
// stored. A file that does not open gives an empty text, so the failure shows up in the
// comparison.
std::string ReadTestData(const std::string& name) {
  std::ifstream in(std::string(KAVLOR_BULLETIN_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CallerListsJsonTest, SmallListsMatchTheCheckedInDocumentAndItsSchema) {
  CallerLists lists;
  // The blank entry that closes each list must leave no trace in the document.
  lists.CallerList = {ReturningCaller(), NewUserWithBlanks(), BlankSession()};
  lists.NewUserList = {NewUserWithBlanks(), BlankSession()};
  // The date is given as month, day, year; the last number is the offset in minutes, so 60 is
  // written as +01:00.
  RunTime time{{12, 24, 2026}, 1, 2, 3, 60};
  // The blank after CD ends the escape; without it the B of "Board" would be read as a further hex
  // digit.
  std::string json = CallerListsJson(lists, "Previous Callers of the \xCD Board", time);
  EXPECT_EQ(json, ReadTestData("caller_lists.json"));
  // The comparison alone would accept a stored document that breaks the schema, so the schema is
  // asked as well.
  EXPECT_EQ(testing::CallerJsonSchemaFaults(json), "");
}

TEST(CallerListsJsonTest, EmptyListsGiveEmptyArrays) {
  CallerLists lists;
  // One blank entry rather than no entry: the arrays must come out empty because blanks are left
  // out, not because there was nothing to go through.
  lists.CallerList = {BlankSession()};
  lists.NewUserList = {BlankSession()};
  std::string json = CallerListsJson(lists, "", {{1, 1, 2000}, 0, 0, 0});
  EXPECT_NE(json.find("\"callers\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"new_users\": []"), std::string::npos) << json;
  EXPECT_EQ(testing::CallerJsonSchemaFaults(json), "");
}

// Calls whose speed, node and times are odd in every way the log allows: each gives the values
// below, and the whole document still validates against the schema.
TEST(CallerListsJsonTest, OddSpeedsNodesAndTimesKeepTheirValues) {
  // A call that goes off at an earlier time than it came on ends on the next day: 23:50 to 00:10
  // ends on March 15, while 10:00 to 10:00 stays on March 14. An unreadable on time such as 25:00
  // makes the start null but leaves the end its date.
  static const struct {
    const char* name;
    const char* speed;  // the Speed field as the record holds it
    const char* node;
    const char* on;
    const char* off;
    const char* want_speed;  // the JSON of each value
    const char* want_speed_text;
    const char* want_node;
    const char* want_start;
    const char* want_end;
  } cases[] = {
      {"plain digits", "14400", "1", "21:05", "21:47", "14400", "\"14400\"", "1",
       "\"1995-03-14T21:05:00\"", "\"1995-03-14T21:47:00\""},
      {"error correction", "9600E", "2", "23:50", "00:10", "9600", "\"9600E\"", "2",
       "\"1995-03-14T23:50:00\"", "\"1995-03-15T00:10:00\""},
      {"thousands of a standard rate", " 115K", "3", "10:00", "10:00", "115200", "\"115K\"", "3",
       "\"1995-03-14T10:00:00\"", "\"1995-03-14T10:00:00\""},
      {"thousands with a point", "57.6K", "0", "00:00", "23:59", "57600", "\"57.6K\"", "0",
       "\"1995-03-14T00:00:00\"", "\"1995-03-14T23:59:00\""},
      {"thousands of no standard rate", "  99K", "9", "12:00", "     ", "99000", "\"99K\"", "9",
       "\"1995-03-14T12:00:00\"", "null"},
      {"millions", "   1M", " ", "12:00", "11:59", "1000000", "\"1M\"", "null",
       "\"1995-03-14T12:00:00\"", "\"1995-03-15T11:59:00\""},
      {"a word", "Local", "L", "25:00", "12:00", "null", "\"Local\"", "null", "null",
       "\"1995-03-14T12:00:00\""},
      {"blank", "     ", "*", "     ", "12:61", "null", "null", "null", "null", "null"},
      {"two points", "1.2.K", "5", "12:00", "12:01", "null", "\"1.2.K\"", "5",
       "\"1995-03-14T12:00:00\"", "\"1995-03-14T12:01:00\""},
  };
  CallerLists lists;
  for (const auto& c : cases) {
    SessionRecord s = BlankSession();
    SetFixed(s.Name, c.name);
    SetFixed(s.Date, "03/14/95");
    SetFixed(s.OnTime, c.on);
    SetFixed(s.OffTime, c.off);
    SetFixed(s.Speed, c.speed);
    SetFixed(s.Node, c.node);
    lists.CallerList.push_back(s);
  }
  // The negative offset covers hours and minutes together: -330 is 5 hours 30 minutes behind UTC,
  // -05:30.
  std::string json = CallerListsJson(lists, "Odd calls", {{12, 24, 2026}, 1, 2, 3, -330});
  EXPECT_EQ(testing::CallerJsonSchemaFaults(json), "") << json;
  nlohmann::json document = nlohmann::json::parse(json);
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["generated"], "2026-12-24T01:02:03-05:30");
  // Stops the test on a mismatch, since the loop pairs call i with case i. No case has an empty
  // name, so no entry is dropped.
  ASSERT_EQ(document["callers"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const nlohmann::json& call = document["callers"][i];
    // Comparing the dumped JSON tells types apart: the number 14400 has no quotes, the text
    // "14400" keeps them, and null is a bare word.
    EXPECT_EQ(call["speed"].dump(), c.want_speed) << c.name;
    EXPECT_EQ(call["speed_text"].dump(), c.want_speed_text) << c.name;
    EXPECT_EQ(call["node"].dump(), c.want_node) << c.name;
    EXPECT_EQ(call["start"].dump(), c.want_start) << c.name;
    EXPECT_EQ(call["end"].dump(), c.want_end) << c.name;
  }
}

// The schema is strict enough to tell a document of another layout: each of these faults of a
// valid document is reported.
TEST(CallerListsJsonTest, TheSchemaRefusesOtherLayouts) {
  // The faults expected below can be found only where a validator runs.
  if (!testing::CallerJsonSchemaChecked()) GTEST_SKIP() << "no JSON Schema validator here";
  CallerLists lists;
  lists.CallerList = {ReturningCaller()};
  nlohmann::ordered_json valid =
      nlohmann::ordered_json::parse(CallerListsJson(lists, "T", {{12, 24, 2026}, 1, 2, 3}));
  static const struct {
    const char* name;
    const char* pointer;
    const char* value;  // JSON; nullptr removes the member
  } cases[] = {
      {"another version", "/version", "2"},
      {"a time without offset", "/generated", "\"2026-12-24T01:02:03\""},
      {"a speed as text", "/callers/0/speed", "\"14400\""},
      {"a node as text", "/callers/0/node", "\"2\""},
      {"a field left out", "/callers/0/graphics", nullptr},
      {"an end without date", "/callers/0/end", "\"21:47\""},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so a reported fault belongs to that change alone.
    nlohmann::ordered_json changed = valid;
    nlohmann::ordered_json::json_pointer at(c.pointer);
    if (c.value == nullptr) {
      // Removal goes through the parent: for /callers/0/graphics, "graphics" is erased from
      // /callers/0. Setting it to null would not do, as null is the valid value of a blank field.
      changed[at.parent_pointer()].erase(at.back());
    } else {
      changed[at] = nlohmann::ordered_json::parse(c.value);
    }
    EXPECT_NE(testing::CallerJsonSchemaFaults(changed.dump(2)), "") << c.name;
  }
  // The unchanged document passes after the same parse and dump, so the faults above do not come
  // from rewriting it.
  EXPECT_EQ(testing::CallerJsonSchemaFaults(valid.dump(2)), "");
}

TEST(IsoDateTest, CenturyByTheTrimWindowAndMalformedDates) {
  // For 2026 the window runs from 1977 to 2076, so 77 and 76 land a century apart; for 2100 it
  // runs from 2051 to 2150, which makes 95 the year 2095.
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
      {"February 29 of a leap year", "02/29/96", 2026, "1996-02-29"},
      {"February 29 of another year", "02/29/95", 2026, nullptr},
      {"a blank date", "        ", 2026, nullptr},
      {"dashes", "03-14-95", 2026, nullptr},
      {"a letter", "03/1x/95", 2026, nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = IsoDate(c.log_date, c.today_year);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.name << ": " << got.value_or("");
    } else {
      // A missing date shows as "none" in the failure message instead of reading an empty
      // optional.
      EXPECT_EQ(got.value_or("none"), c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
