#pragma once

#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "console/progress.h"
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

// Where the scan stands between two lines.
enum class ScanState : std::int16_t {
  kBeforeFirstSeparator = 0,
  kWaitingForLogOn = 1,
  kSessionOpen = 2,
  kSessionCommitted = 3,
};

// What the scan met, for telling the sysop why a log gave no session.
struct ScanCounts {
  std::uint64_t lines = 0;
  std::uint64_t separators = 0;  // lines of 40 "*" that began a session's wait for "logged on"
  std::uint64_t log_ons = 0;     // "logged on" lines that opened a session
  std::uint64_t sessions = 0;    // sessions that reached their "logged off" line
};

// The session state machine over the log's lines, listing each finished session.
class LogScanner {
 public:
  // Scans into lists, which CommitSession fills by the settings' rules.
  LogScanner(const Settings& settings, CallerLists& lists);
  // Handles one line according to the state that held before it; the line is one that a
  // LineReader handed out, with its readable bytes after it.
  void Handle(std::string_view line);
  // What the lines handled so far held.
  const ScanCounts& counts() const { return counts_; }

 private:
  // Takes the log-off time from the "logged off" line and lists the session.
  void EndSession(std::string_view line);
  // Applies the first keyword of the table that the event line holds.
  void CountEvent(std::uint32_t marks, std::string_view line);

  const Settings& settings_;  // read by CommitSession
  CallerLists& lists_;
  ScanState state_ = ScanState::kBeforeFirstSeparator;
  SessionRecord current_;
  const KeywordMatcher& matcher_;
  ScanCounts counts_;
};

// Reads every line of reader through scanner, one Spin before each line; tap, when given,
// sees each line first. A template, so that the run's own status line spins without a
// virtual call per line.
template <typename SpinnerKind>
void ScanLines(LineReader& reader, LogScanner& scanner, SpinnerKind& spinner, ScanTap* tap) {
  if (tap != nullptr) tap->BeginScan(reader);
  while (!reader.AtEndOfFile()) {
    spinner.Spin();
    std::string_view line = reader.ReadLine();
    if (tap != nullptr) tap->OnLine(line, reader);
    scanner.Handle(line);
  }
  if (tap != nullptr) tap->EndScan(reader);
}

// Reads every line of reader through a fresh scanner into lists.
void ScanLines(LineReader& reader, const Settings& settings, CallerLists& lists, Spinner& spinner,
               ScanTap* tap);

}  // namespace kavlor
