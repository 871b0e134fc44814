#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/progress.h"
#include "log/caller_lists.h"
#include "log/keyword_matcher.h"
#include "log/log_lines.h"
#include "log/mark_worker.h"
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
  // True while OnLine must see the next line; once false, the scan may read the rest of the
  // log in blocks of lines and call OnLine no more.
  virtual bool WantsLines() const { return true; }
  // True when the lines it wants may come as blocks through OnBlock, each in place of an
  // OnLine call for every line of the block.
  virtual bool TakesBlocks() const { return false; }
  // Called, while WantsLines and when TakesBlocks, with a block of lines just taken from
  // reader, whose line_offset() is that of the block's last line, and the lines of the block
  // that hold a pattern of ScanMatcher, in order.
  virtual void OnBlock(const LineBlock& block, std::span<const MarkedLine> marked,
                       LineReader& reader) {
    (void)block, (void)marked, (void)reader;
  }
};

// The matcher that the scan runs over every line: pattern 0 is the separator's 40 "*",
// 1 "logged on", 2 "logged off", and 3 on are the event keywords in the order they are tried.
const KeywordMatcher& ScanMatcher();
// The pattern of ScanMatcher that is "logged on".
inline constexpr std::size_t kLoggedOnPattern = 1;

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
  // Scans into lists, which CommitSession fills by the settings' rules; stats, when given,
  // counts every session that the lists take.
  LogScanner(const Settings& settings, CallerLists& lists, BoardStats* stats = nullptr);
  // Handles one line according to the state that held before it; the line is one that a
  // LineReader handed out, with its readable bytes after it.
  void Handle(std::string_view line);
  // What the lines handled so far held.
  const ScanCounts& counts() const { return counts_; }
  // Handle for a line whose patterns of ScanMatcher are known to be marks.
  void Handle(std::string_view line, PatternSet marks);
  // Handles every line of block in order, as Handle would one by one; only the lines that
  // hold a pattern are looked at, since a line without one changes nothing.
  void HandleBlock(const LineBlock& block) {
    MarkBlock(block);
    HandleMarked(block);
  }
  // The first half of HandleBlock: finds the lines of block that hold a pattern, in order.
  std::span<const MarkedLine> MarkBlock(const LineBlock& block);
  // The second half of HandleBlock: handles the lines that MarkBlock found in block.
  void HandleMarked(const LineBlock& block) { HandleMarked(block, {&marked_, 1}); }
  // The second half of HandleBlock for the marked lines of block found elsewhere, in parts
  // that follow each other.
  void HandleMarked(const LineBlock& block, std::span<const std::vector<MarkedLine>> parts);
  // Puts the sessions listed so far into the lists; the scan loops call it before anyone
  // looks at them.
  void Settle() { rings_.Settle(); }
  // The bytes of "logged on" lines that the scan holds to read later: those of the rings and
  // of the open session.
  std::size_t HeldLogOnBytes() const { return rings_.HeldBytes() + log_on_line_.size(); }

 private:
  // The step of the state machine for a line that holds the patterns marks; line_of() gives
  // the line itself, which only the lines whose text is read ask for.
  template <typename LineOf>
  void Step(PatternSet marks, const LineOf& line_of);
  // Takes the log-off time from the "logged off" line, fills the session from its tallies
  // and its "logged on" line, and lists it.
  void EndSession(std::string_view line);

  CallerRings rings_;  // where finished sessions go until Settle
  ScanState state_ = ScanState::kBeforeFirstSeparator;
  SessionRecord current_;
  // The open session's counters and flags, by keyword number; they reach current_ when it
  // ends, so that an event line costs one addition.
  std::array<std::int16_t, KeywordMatcher::kMaxPatterns> tallies_{};
  std::string log_on_line_;  // the open session's "logged on" line
  const KeywordMatcher& matcher_;
  ScanCounts counts_;
  std::vector<MarkedLine> marked_;  // the marked lines of the block being handled
};

// Blocks of lines on their way through a scanner: each is marked by MarkWorkers, which share
// it, while the block before it goes through the state machine, so that the halves of the
// scan run at once.
class BlockPipeline {
 public:
  // The smallest block that starts the workers: below it threads cost more than they gain.
  static constexpr std::size_t kThreadedBlock = 16 * 1024;

  // A pipeline into scanner whose workers, as many as workers, which mark as marking says,
  // start with the first block of at least threaded_block bytes; with no workers every block
  // is handled at once.
  explicit BlockPipeline(LogScanner& scanner, std::size_t threaded_block = kThreadedBlock,
                         std::size_t workers = MarkWorker::UsefulWorkers(),
                         MarkWorker::Marking marking = MarkWorker::Marking::kOnItsThread);
  // Starts marking block, then handles the block in hand before it, which it releases; with
  // tap, which wants every line, block is handled at once and shown to tap, which sees reader
  // as it stands after the block.
  void Add(HeldBlock block, ScanTap* tap, LineReader& reader);
  // Handles the block in hand, if any, so that the scanner has seen every block added.
  void Finish();

 private:
  // Starts the workers, as many as the machine gives of worker_count_.
  void StartWorkers();

  LogScanner& scanner_;
  std::size_t threaded_block_;
  std::size_t worker_count_;
  MarkWorker::Marking marking_;
  HeldBlock held_;  // the block in hand, being marked into held_marked_
  // The marked lines of the block in hand, a part for each worker, and of the one before.
  std::vector<std::vector<MarkedLine>> held_marked_;
  std::vector<std::vector<MarkedLine>> marked_;
  // Last, so that the workers stop before what they write goes.
  std::vector<std::unique_ptr<MarkWorker>> workers_;
};

// Reads every line of reader through scanner, a spinner step for each line; tap, when given,
// sees each line first. While tap wants lines and takes no blocks, they are read one by one;
// otherwise the lines that need no line rule beyond their CR or CR LF end come in blocks
// through a BlockPipeline of threaded_block, workers and marking, and the others one by one.
// A template, so that the run's own status line spins without a virtual call per line.
template <typename SpinnerKind>
void ScanLines(LineReader& reader, LogScanner& scanner, SpinnerKind& spinner, ScanTap* tap,
               std::size_t threaded_block = BlockPipeline::kThreadedBlock,
               std::size_t workers = MarkWorker::UsefulWorkers(),
               MarkWorker::Marking marking = MarkWorker::Marking::kOnItsThread) {
  if (tap != nullptr) tap->BeginScan(reader);
  BlockPipeline pipeline(scanner, threaded_block, workers, marking);
  while (!reader.AtEndOfFile()) {
    const bool lines_wanted = tap != nullptr && tap->WantsLines();
    HeldBlock block = lines_wanted && !tap->TakesBlocks() ? HeldBlock{} : reader.TakeCleanLines();
    if (block.lines() != 0) {
      spinner.SpinSteps(block.lines());
      pipeline.Add(std::move(block), lines_wanted ? tap : nullptr, reader);
      continue;
    }
    // ReadLine may fill any buffer, so no block may be in hand.
    pipeline.Finish();
    spinner.Spin();
    const std::string_view line = reader.ReadLine();
    if (tap != nullptr) {
      scanner.Settle();
      tap->OnLine(line, reader);
    }
    scanner.Handle(line);
  }
  pipeline.Finish();
  scanner.Settle();
  if (tap != nullptr) tap->EndScan(reader);
}

// Reads every line of reader through a fresh scanner into lists.
void ScanLines(LineReader& reader, const Settings& settings, CallerLists& lists, Spinner& spinner,
               ScanTap* tap);

}  // namespace kavlor
