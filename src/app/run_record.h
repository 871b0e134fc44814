#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/caller_json.h"
#include "files/path_resolver.h"
#include "text/failure.h"
#include "text/text.h"

namespace kavlor {

// What one run did, as its line in the RunLog file records it.
struct RunRecord {
  RunTime time;                // when the run ended, local time
  int utc_offset_minutes = 0;  // how far local time is ahead of UTC
  ExitStatus status = ExitStatus::kNormal;
  std::uint64_t sessions = 0;  // sessions read from the log, to their "logged off" line
  std::uint64_t listed = 0;    // callers in the caller history bulletin
  std::vector<Text> written;   // the bulletins, pages and data files written, as named
  bool trimmed = false;        // the log was replaced by its trimmed copy
  std::uint64_t kept_lines = 0;
  std::uint64_t dropped_lines = 0;
  Text archive;  // the archive that took the dropped lines, when one did
  std::uint64_t warnings = 0;
  Text failure;  // the message of the failure that ended the run, if any
};

// The time as ISO 8601 with its offset: "2027-01-04T02:10:07+01:00".
std::string IsoTimeText(const RunTime& time, int utc_offset_minutes);

// The record as one line of tab-separated fields, ended with CR LF: the time, then status=,
// sessions=, listed=, written= (names joined by ","), kept=, dropped=, archive= (empty when
// the run did not trim or had no archive), warnings= and failure=.
std::string RunRecordLine(const RunRecord& record);

// Appends line to the file at path (a DOS path looked up through paths) in one write, so that runs
// of several boards may share the file; the failure message when it cannot, "" when it could.
Text AppendRunRecord(const PathResolver& paths, std::string_view path, std::string_view line);

}  // namespace kavlor
