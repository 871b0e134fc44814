#pragma once

#include <cstdint>
#include <string_view>

#include "maint/log_trim.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// What a trim keeps of the log and what it drops, in lines as the line rules count them (a
// line ends at its CR).
struct TrimPlan {
  bool keeps_a_session = false;     // a recent session, or the bytes after a Ctrl-Z, stay
  std::uint64_t log_lines = 0;      // the lines of the log as it stands
  std::uint64_t kept_lines = 0;     // the lines of the trimmed log, its head line included
  std::uint64_t dropped_lines = 0;  // the lines of the log that the trimmed log lacks
  std::uint64_t dropped_bytes = 0;  // the bytes of those lines: the log's first ones
  Text kept_from;                   // the log date (MM/DD/YY) of the first kept session
};

// The end of the part of the log that the trim drops: where the copy starts, less the line
// before it when that is the trimmed log's own head line, as the BBS writes its separators, so
// that the dropped part followed by the trimmed log gives back the log; all of the log_end
// bytes while no copy has started.
std::uint64_t DroppedEnd(const TrimCopy& trim, ByteSource& log, std::uint64_t log_end);

// Where the part of log that the trim drops ends at the switch, given what trim has taken in:
// where its copy has taken in to, or, while no copy has started, the log's end as it stands,
// since then every byte goes.
std::uint64_t EndAtSwitch(const TrimCopy& trim, ByteSource& log);

// What trim, having taken in the first log_end bytes of log, keeps and drops of them.
TrimPlan PlanTrim(const TrimCopy& trim, ByteSource& log, std::uint64_t log_end);

// What a trim would do now to the log_size bytes of log, found by trim's own steps: the copy
// taken in over the whole log as the trim takes in what the BBS appended, into nothing, then
// PlanTrim. Trim must be fresh, its scan not begun; afterwards it stands as after a scan.
TrimPlan PreviewTrim(TrimCopy& trim, ByteSource& log, std::uint64_t log_size);

// The line after a trim's "done.": "Kept 3,612 lines from 11/04/26 on; dropped 3,724 lines
// (812 KB) into ACT-2027.LOG.GZ.", the archive left out when it is empty.
Text TrimDoneText(const TrimPlan& plan, std::string_view archive);

// What a trim today would do, for a check: "A trim today keeps 3,612 of 7,336 lines (the
// sessions from 11/04/26 on) and drops 3,724 lines (812 KB) before 11/04/26."
Text TrimPreviewText(const TrimPlan& plan, std::string_view log_file, int days_to_keep);

// A count with "," between each three digits: 7336 as "7,336".
Text GroupedNumber(std::uint64_t n);
// A byte count in whole KB, MB or GB (of 1024), in the largest unit that gives at least 10.
Text SizeText(std::uint64_t bytes);

}  // namespace kavlor
