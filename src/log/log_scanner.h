#pragma once

#include <string_view>

#include "app/status_line.h"
#include "config/settings.h"
#include "log/caller_lists.h"
#include "log/keyword_matcher.h"
#include "text/line_reader.h"

namespace kavlor {

// What the log trimming sees of the scan: its start, every line as read, and its end.
class ScanTap {
 public:
  virtual ~ScanTap() = default;
  // Called right after the log has been opened, before the first line is read.
  virtual void BeginScan(LineReader& reader) = 0;
  // Called with every line exactly as read, before the scanner handles it.
  virtual void OnLine(std::string_view line, LineReader& reader) = 0;
  // Called after the last line has been handled, before the log is closed.
  virtual void EndScan(LineReader& reader) = 0;
};

// The matcher that the scan runs over every line: pattern 0 is the separator's 40 "*",
// 1 "logged on", 2 "logged off", and 3 on are the event keywords in the order they are tried.
const KeywordMatcher& ScanMatcher();

// Fills every field of session from its "logged on" line; a part that the line lacks stays
// blank.
void ReadLogOnLine(std::string_view line, SessionRecord& session);
// Fills the session's OffTime from its "logged off" line; blank when the line has no time.
void ReadLogOffLine(std::string_view line, SessionRecord& session);

// Reads every line of reader through the session state machine into lists, one Spin before
// each line; tap, when given, sees each line first.
void ScanLines(LineReader& reader, const Settings& settings, CallerLists& lists, Spinner& spinner,
               ScanTap* tap);

// The scan phase: status line, lists set up, LogFile opened, scanned and closed.
CallerLists ScanPhase(const Settings& settings, StatusLine& status, ScanTap* tap);

}  // namespace kavlor
