/*
 * Checks the run record from its time text to the file on disk. The line tests parse what
 * RunRecordLine wrote back into a map and compare whole maps, so a missing, extra or altered field
 * fails. The append test works on a real file in a temporary directory.
 */
#include "app/run_record.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace kavlor {
namespace {

TEST(RunRecordTest, TimeIsIso8601WithItsOffset) {
  static const struct {
    const char* name;
    int offset;
    const char* want;
  } cases[] = {
      {"east of Greenwich", 60, "2027-01-04T02:10:07+01:00"},
      {"UTC", 0, "2027-01-04T02:10:07+00:00"},
      {"west, with half an hour", -(9 * 60 + 30), "2027-01-04T02:10:07-09:30"},
  };
  for (const auto& c : cases) {
    // The date's braces are in the order month, day, year, so {1, 4, 2027} is 4 January.
    EXPECT_EQ(IsoTimeText({{1, 4, 2027}, 2, 10, 7}, c.offset), c.want) << c.name;
  }
}

// The fields of a record line as the README tells a sysop to read them.
std::map<std::string, std::string> Fields(const std::string& line, std::string& time) {
  EXPECT_TRUE(line.ends_with("\r\n")) << line;
  // The CR LF is cut off first, or it would end up in the value of the last field.
  std::istringstream in(line.substr(0, line.size() - 2));
  std::getline(in, time, '\t');
  std::map<std::string, std::string> fields;
  for (std::string field; std::getline(in, field, '\t');) {
    // Splitting at the first "=" leaves any later one in the value, and "kept=" yields an empty
    // string rather than no entry.
    std::size_t eq = field.find('=');
    EXPECT_NE(eq, std::string::npos) << field;
    fields[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return fields;
}

TEST(RunRecordTest, LineHoldsEveryFieldInItsPlace) {
  RunRecord trimmed;
  trimmed.time = {{1, 4, 2027}, 2, 10, 7};
  trimmed.utc_offset_minutes = 60;
  trimmed.sessions = 412;
  trimmed.listed = 15;
  trimmed.written = {"PCH.BBS", "PCH.HTM"};
  trimmed.trimmed = true;
  trimmed.kept_lines = 3612;
  trimmed.dropped_lines = 3724;
  trimmed.archive = "ACT-2027.LOG.GZ";
  trimmed.warnings = 1;
  // Fields not set here keep their defaults, so this case also covers an untrimmed run with
  // nothing written.
  RunRecord failed;
  failed.status = ExitStatus::kFailure;
  // Each control character becomes one blank: the tab leaves one after "full", the CR LF two after
  // "while".
  failed.failure = "Disk full\twhile\r\nwriting PCH.BBS";
  static const struct {
    const char* name;
    const RunRecord& record;
    std::map<std::string, std::string> want;
  } cases[] = {
      {"a run that trimmed",
       trimmed,
       {{"status", "0"},
        {"sessions", "412"},
        {"listed", "15"},
        {"written", "PCH.BBS,PCH.HTM"},
        {"kept", "3612"},
        {"dropped", "3724"},
        {"archive", "ACT-2027.LOG.GZ"},
        {"warnings", "1"},
        {"failure", ""}}},
      {"a failed run: no trim, the message on one line",
       failed,
       {{"status", "2"},
        {"sessions", "0"},
        {"listed", "0"},
        {"written", ""},
        {"kept", ""},
        {"dropped", ""},
        {"archive", ""},
        {"warnings", "0"},
        {"failure", "Disk full while  writing PCH.BBS"}}},
  };
  for (const auto& c : cases) {
    std::string time;
    EXPECT_EQ(Fields(RunRecordLine(c.record), time), c.want) << c.name;
    // The map leaves the time out, so only its width is checked: 10 for the date, 1 for "T", 8 for
    // the clock and 6 for the offset.
    EXPECT_EQ(time.size(), 25u) << c.name;
  }
}

TEST(RunRecordTest, EachRunAppendsItsLine) {
  testing::TempDir dir;
  std::string path = (dir.path() / "RUNS.LOG").string();
  // The first call has to create the file; the second must add to it without truncating.
  EXPECT_EQ(AppendRunRecord({}, path, "one\r\n"), "");
  EXPECT_EQ(AppendRunRecord({}, path, "two\r\n"), "");
  EXPECT_EQ(dir.Read("RUNS.LOG"), "one\r\ntwo\r\n");
  // Opening creates a missing file but not a missing directory, so this call must return a
  // message.
  EXPECT_NE(AppendRunRecord({}, (dir.path() / "NODIR" / "RUNS.LOG").string(), "x\r\n"), "");
}

}  // namespace
}  // namespace kavlor
