/*
 * Runs the kavlor binary on small boards with trimming switched on and checks that what it says
 * agrees with what it does to the log. A case writes an INI and a log into its own TempDir, may
 * ask for a preview with --check, then runs the program for real in the same directory. The
 * outcome is read from the printed lines through LineStarting, from the last RUNS.LOG record
 * through LastRecord, and from the log itself. The preview has to come first, since a real run may
 * shorten the log it describes.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/board_logs.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// Ends inside [PCH_Options], so a test can append another key of that section, as the archive test
// does with TrimArchive=.
const std::string kTrimIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\nRunLog=RUNS.LOG\r\n"
    "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n";

// The line of output that starts with start, without its line end; "" when there is none.
std::string LineStarting(const std::string& output, const std::string& start) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF and leaves the CR, which would keep a pattern that ends in $ from
    // matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(start)) return line;
  }
  return {};
}

// The fields of the RunLog's last line, by name, with "time" for its first.
std::map<std::string, std::string> LastRecord(const std::string& run_log) {
  std::map<std::string, std::string> fields;
  EXPECT_TRUE(run_log.ends_with("\r\n")) << run_log;
  // Starts before the final CR LF, to find the one that ends the record before. In "a\r\nb\r\n" (6
  // bytes) the search starts at 3 and finds 1, so the last record begins at 3. A log of one record
  // gives npos and is taken from 0.
  std::size_t start = run_log.rfind("\r\n", run_log.size() - 3);
  std::istringstream in(run_log.substr(start == std::string::npos ? 0 : start + 2));
  std::string line;
  std::getline(in, line);
  line.pop_back();
  std::istringstream parts(line);
  std::string field;
  std::getline(parts, fields["time"], '\t');
  while (std::getline(parts, field, '\t')) {
    std::size_t eq = field.find('=');
    // Splits at the first '=', so a value may hold more of them. A field without one gets its
    // whole text as name and value, because npos + 1 wraps to 0.
    fields[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return fields;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(TrimReportTest, PreviewGivesWhatTheTrimThenDoesAndTheRunRecordsIt) {
  // A plain session is 4 lines: 40 old and 5 new ones make 180, of which 5 * 4 = 20 stay, and 3
  // old ones make 12.
  static const struct {
    const char* name;
    std::string log;
    const char* want_preview;  // the preview's beginning
    // Also true for the log with no recent session: that run ends with status 0 and no failure,
    // and the last branch below checks its count.
    bool trims;                // the run replaces the log and reports what it kept
  } cases[] = {
      {"an old log with recent sessions",
       Repeat(Session("OLD CALLER", LogDate(30)), 40) +
           Repeat(Session("NEW CALLER", LogDate(2)), 5),
       "A trim today keeps 20 of 180 lines (the sessions from ", true},
      {"no session in the last DaysToKeep days", Repeat(Session("OLD CALLER", LogDate(30)), 3),
       "A trim today finds no session of the last 7 days in ACTIVITY.LOG (12 lines).", true},
      {"LF-only lines in the part it would drop",
       "OLD logged on at " + LogDate(30) + " 10:00\n" + Session("NEW CALLER", LogDate(1)),
       "A trim today would leave ACTIVITY.LOG whole: the part it would drop has lines that end "
       "with LF only.",
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("KAVLOR.INI", kTrimIni);
    dir.Write("ACTIVITY.LOG", c.log);
    ProcessResult check = RunProcess(KavlorBinary(), {"--check"}, dir.path());
    std::string preview = LineStarting(check.output, "A trim today");
    EXPECT_TRUE(preview.starts_with(c.want_preview)) << c.name << "\n" << check.output;
    EXPECT_EQ(dir.Read("RUNS.LOG"), "") << c.name << ": a check records no run";

    ProcessResult run = RunProcess(KavlorBinary(), {}, dir.path());
    std::map<std::string, std::string> record = LastRecord(dir.Read("RUNS.LOG"));
    EXPECT_TRUE(std::regex_match(record["time"],
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << c.name << ": " << record["time"];
    // operator[] yields "" for a field that the record lacks, so the comparisons with "" below
    // accept an absent field as well as an empty one.
    EXPECT_EQ(record["status"], std::to_string(run.exit_status)) << c.name;
    EXPECT_EQ(record["written"], "PCH.BBS") << c.name;
    if (!c.trims) {
      EXPECT_EQ(run.exit_status, 2) << c.name;
      EXPECT_EQ(dir.Read("ACTIVITY.LOG"), c.log) << c.name;
      EXPECT_NE(record["failure"].find("LF only"), std::string::npos) << c.name;
      EXPECT_EQ(record["kept"], "") << c.name;
      continue;
    }
    EXPECT_EQ(run.exit_status, 0) << c.name << "\n" << run.output;
    EXPECT_EQ(record["failure"], "") << c.name;
    std::string done = LineStarting(run.output, "Kept ");
    // Both lines give the same counts: "keeps K of N lines ... drops D lines (S)" and
    // "Kept K lines ...; dropped D lines (S)".
    std::smatch p;
    // The matches hold iterators into preview and done, not copies, so both strings must stay
    // alive and unchanged while the groups are read.
    std::smatch d;
    if (std::regex_search(
            preview, p,
            std::regex(R"(keeps ([\d,]+) of [\d,]+ lines.* drops ([\d,]+) lines \(([^)]*)\))"))) {
      // An ASSERT, because the groups of d are read next; a failure leaves the whole test, and
      // later cases do not run.
      ASSERT_TRUE(std::regex_search(
          done, d, std::regex(R"(^Kept ([\d,]+) lines.*; dropped ([\d,]+) lines \(([^)]*)\)\.$)")))
          << c.name << ": " << done;
      // The counts are compared as text, so thousands separators must agree too. The first case
      // has 20 lines kept and 160 dropped.
      EXPECT_EQ(d[1], p[1]) << c.name;
      EXPECT_EQ(d[2], p[2]) << c.name;
      EXPECT_EQ(d[3], p[3]) << c.name;
      EXPECT_EQ(record["kept"], p[1].str()) << c.name;
      EXPECT_EQ(record["dropped"], p[2].str()) << c.name;
    } else {
      // A log with no recent session keeps nothing, or is left whole.
      EXPECT_TRUE(record["kept"] == "0" || record["kept"] == "") << c.name << "\n" << done;
    }
  }
}

TEST(TrimReportTest, QuietRunSaysNothingOfTheTrim) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kTrimIni);
  dir.Write("ACTIVITY.LOG", Session("OLD CALLER", LogDate(30)) + Session("NEW CALLER", LogDate(1)));
  ProcessResult run = RunProcess(KavlorBinary(), {"--quiet"}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  // --quiet silences the output but not the record: the one new session still counts as 4 lines
  // kept.
  EXPECT_EQ(LastRecord(dir.Read("RUNS.LOG"))["kept"], "4");
}

// The year of today's date, as %Y gives it.
std::string ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order; this one wants the result first.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return std::to_string(local.tm_year + 1900);
}

TEST(TrimReportTest, ArchiveTakesWhatTheTrimDropsOrTheLogStaysWhole) {
  const std::string log =
      Repeat(Session("OLD CALLER", LogDate(30)), 3) + Session("NEW CALLER", LogDate(1));
  static const struct {
    const char* name;
    const char* archive;  // TrimArchive=
    int exit_status;
  } cases[] = {
      {"an archive a year", "ACT-%Y.LOG.GZ", 0},
      {"an archive that cannot be written", "NODIR\\ACT.GZ", 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("KAVLOR.INI", kTrimIni + "TrimArchive=" + c.archive + "\r\n");
    dir.Write("ACTIVITY.LOG", log);
    ProcessResult check = RunProcess(KavlorBinary(), {"--check"}, dir.path());
    ProcessResult run = RunProcess(KavlorBinary(), {}, dir.path());
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name << "\n" << run.output;
    std::map<std::string, std::string> record = LastRecord(dir.Read("RUNS.LOG"));
    if (c.exit_status != 0) {
      EXPECT_NE(check.output.find("Problem: TrimArchive=NODIR\\ACT.GZ (written)"),
                std::string::npos)
          << c.name << "\n"
          << check.output;
      EXPECT_EQ(dir.Read("ACTIVITY.LOG"), log) << c.name;
      EXPECT_TRUE(record["failure"].starts_with("Log not trimmed: the archive NODIR\\ACT.GZ"))
          << c.name << ": " << record["failure"];
      continue;
    }
    const std::string name = "ACT-" + ThisYear() + ".LOG.GZ";
    EXPECT_EQ(LineStarting(run.output, "Kept "),
              "Kept 4 lines from " + LogDate(1) + " on; dropped 12 lines (1 KB) into " + name + ".")
        << c.name;
    EXPECT_EQ(record["archive"], name) << c.name;
#ifndef _WIN32
    // The unpacked archive followed by the trimmed log must equal the original log byte for byte,
    // so no line is lost, doubled or moved between the two.
    ProcessResult unzipped =
        RunProcess("/bin/sh", {"-c", "zcat " + name + "; cat ACTIVITY.LOG"}, dir.path());
    EXPECT_EQ(unzipped.output, log) << c.name;
#endif
  }
}

}  // namespace
}  // namespace kavlor::testing
