/*
 * Checks the trim plan against real trims of small logs in a temporary directory, and the texts
 * against hand-made plans. The main test previews a log, trims the same file with a second
 * TrimCopy, and compares the preview with both the plan made during the trim and the bytes left on
 * disk. The other tests cover a log with nothing to keep and the wording, grouping and rounding of
 * numbers.
 */
#include "maint/trim_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/trim_helpers.h"
#include "files/files.h"
#include "maint/log_replace.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::kHead;
using testing::kOldSession;
using testing::kRecentSession;
using testing::kTrimToday;
using testing::LogOnLine;
using testing::SessionBlock;

// The lines of a file as the line rules count them: one per CR, and an unended last one.
std::uint64_t LinesOf(const std::string& bytes) {
  std::uint64_t lines = 0;
  for (char c : bytes) lines += c == '\r' ? 1 : 0;
  // A lone LF at the end does not end a line; only a CR, with or without an LF after it, does.
  bool ended = bytes.empty() || bytes.back() == '\r' || bytes.ends_with("\r\n");
  return lines + (ended ? 0 : 1);
}

TEST(TrimPlanTest, PreviewGivesWhatTheTrimThenDoes) {
  // The second case drops 0 bytes although the copy starts at the "logged on" line, because the
  // separator before it equals the trim's own head line. The third has a separator of 19 bytes
  // that differs, so those bytes are dropped too. In the last, the Ctrl-Z itself stays and no date
  // is given.
  static const struct {
    const char* name;
    std::string log;
    bool keeps;
    const char* kept_from;
    std::uint64_t dropped_bytes;  // the original's bytes that the trimmed log lacks
  } cases[] = {
      {"an old log with a recent session", kOldSession + kOldSession + kRecentSession, true,
       "06/14/26", 2 * kOldSession.size()},
      {"nothing old", kRecentSession + kRecentSession, true, "06/14/26", 0},
      {"the log's own separator is no head line: it is dropped",
       kOldSession + "=== separator ===\r\n" + LogOnLine("06/14/26") + "\r\n", true, "06/14/26",
       kOldSession.size() + 19},
      {"a session after a Ctrl-Z is kept as it stands", kOldSession + "\x1A" + kRecentSession, true,
       "", kOldSession.size()},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    Settings settings = testing::TrimSettings(dir.Write("ACTIVITY.LOG", c.log));
    TrimPlan preview;
    {
      // The preview needs a TrimCopy of its own: it leaves the copy as after a scan, and the trim
      // below must start with a fresh one.
      TrimCopy probe({}, settings, kTrimToday);
      InputFile log = InputFile::Open({}, settings.LogFile);
      preview = PreviewTrim(probe, log, log.Size());
    }
    TrimCopy trim({}, settings, kTrimToday);
    {
      InputFile log = InputFile::Open({}, settings.LogFile);
      LineReader reader(log);
      testing::ScanInto(trim, reader);
    }
    TrimPlan done;
    // The plan is made inside the callback, where the old log can still be read; afterwards the
    // file at this path holds the trimmed log.
    ReplaceLog(trim, {}, settings.LogFile,
               [&](ByteSource& log) { done = PlanTrim(trim, log, trim.handled_to()); });
    const std::string trimmed = dir.Read("ACTIVITY.LOG");
    EXPECT_EQ(preview.keeps_a_session, c.keeps) << c.name;
    EXPECT_EQ(preview.kept_from, c.kept_from) << c.name;
    EXPECT_EQ(preview.dropped_bytes, c.dropped_bytes) << c.name;
    EXPECT_EQ(preview.dropped_lines, LinesOf(c.log.substr(0, c.dropped_bytes))) << c.name;
    // Counted from the file the trim wrote, so this also proves that the added head line is in
    // kept_lines.
    EXPECT_EQ(preview.kept_lines, LinesOf(trimmed)) << c.name;
    EXPECT_EQ(preview.log_lines, LinesOf(c.log)) << c.name;
    EXPECT_EQ(done.kept_lines, preview.kept_lines) << c.name;
    EXPECT_EQ(done.dropped_lines, preview.dropped_lines) << c.name;
    EXPECT_EQ(done.dropped_bytes, preview.dropped_bytes) << c.name;
    EXPECT_EQ(done.kept_from, preview.kept_from) << c.name;
  }
}

TEST(TrimPlanTest, NoRecentSessionDropsTheWholeLog) {
  testing::TempDir dir;
  Settings settings = testing::TrimSettings(dir.Write("ACTIVITY.LOG", kOldSession + kOldSession));
  TrimCopy probe({}, settings, kTrimToday);
  InputFile log = InputFile::Open({}, settings.LogFile);
  TrimPlan plan = PreviewTrim(probe, log, log.Size());
  // With no copy started, the dropped part runs to the log's end: two old sessions of 4 lines each
  // make the 8 lines below.
  EXPECT_FALSE(plan.keeps_a_session);
  EXPECT_EQ(plan.kept_lines, 0u);
  EXPECT_EQ(plan.dropped_lines, 8u);
  EXPECT_EQ(TrimPreviewText(plan, "ACTIVITY.LOG", 7),
            "A trim today finds no session of the last 7 days in ACTIVITY.LOG (8 lines).");
}

TEST(TrimPlanTest, TextsSayWhatWasKeptAndDropped) {
  TrimPlan plan;
  plan.keeps_a_session = true;
  plan.log_lines = 7336;
  plan.kept_lines = 3612;
  plan.dropped_lines = 3724;
  // The extra 100 bytes are less than half a KB, so the size must round down to 812 KB.
  plan.dropped_bytes = 812 * 1024 + 100;
  plan.kept_from = "11/04/26";
  EXPECT_EQ(TrimDoneText(plan, "ACT-2027.LOG.GZ"),
            "Kept 3,612 lines from 11/04/26 on; dropped 3,724 lines (812 KB) into "
            "ACT-2027.LOG.GZ.");
  EXPECT_EQ(TrimDoneText(plan, ""),
            "Kept 3,612 lines from 11/04/26 on; dropped 3,724 lines (812 KB).");
  EXPECT_EQ(TrimPreviewText(plan, "ACTIVITY.LOG", 7),
            "A trim today keeps 3,612 of 7,336 lines (the sessions from 11/04/26 on) and drops "
            "3,724 lines (812 KB) before 11/04/26.");
  // The sizes sit on the edges of the rules: zero stays 0, one byte is raised to 1 KB, 1536 is
  // exactly halfway and rounds up, the pair around 10 MB shows where the unit changes, and 5 *
  // 2^40 bytes stay in GB because no larger unit exists.
  static const struct {
    std::uint64_t bytes;
    const char* want;
  } sizes[] = {
      {0, "0 KB"},
      {1, "1 KB"},
      {1536, "2 KB"},
      {10 * 1024 * 1024 - 1, "10,240 KB"},
      {10 * 1024 * 1024, "10 MB"},
      {std::uint64_t{5} << 40, "5,120 GB"},
  };
  for (const auto& s : sizes) EXPECT_EQ(SizeText(s.bytes), s.want) << s.bytes;
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
  // Three digits must get no comma in front.
  EXPECT_EQ(GroupedNumber(999), "999");
}

}  // namespace
}  // namespace kavlor
