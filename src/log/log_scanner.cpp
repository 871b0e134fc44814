#include "log/log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "log/keyword_matcher.h"
#include "log/log_lines.h"
#include "text/text.h"

namespace kavlor {

namespace {

constexpr std::string_view kSeparator = "****************************************";
static_assert(kSeparator.size() == 40);

constexpr std::string_view kLoggedOn = "logged on";
constexpr std::string_view kLoggedOff = "logged off";

// Counters are 16-bit; a session with more matching lines keeps the largest value.
constexpr std::int16_t kCounterLimit = 32767;

// How a keyword is looked for in an event line.
enum class Search { kExact, kUpperCased };

// What a matching event line does to the open session.
enum class Effect { kGraphicsMode, kDoor, kCount, kSetFlag };

// One test of an event line: what it looks for, how, and what it changes.
struct Keyword {
  std::string_view text;
  Search search;
  Effect effect;
  std::int16_t SessionRecord::*field;  // the counter or flag; unused by kGraphicsMode
};

// The event keywords in the order they are tried; the first match decides.
constexpr Keyword kKeywords[] = {
    {"graphics mode", Search::kExact, Effect::kGraphicsMode, nullptr},
    {"Executed door:", Search::kExact, Effect::kDoor, &SessionRecord::DoorCount},
    {"Downloaded file", Search::kExact, Effect::kCount, &SessionRecord::DownloadCount},
    {"Uploaded", Search::kExact, Effect::kCount, &SessionRecord::UploadCount},
    {"Entered message", Search::kExact, Effect::kCount, &SessionRecord::MsgCount},
    {"Read Bulletin", Search::kExact, Effect::kSetFlag, &SessionRecord::ReadBulletin},
    {"ewsletter", Search::kExact, Effect::kSetFlag, &SessionRecord::ReadNewsletter},
    {"Requested chat", Search::kExact, Effect::kSetFlag, &SessionRecord::ChatRequested},
    {"Chat started", Search::kExact, Effect::kSetFlag, &SessionRecord::ChatStarted},
    {"Loss of carrier detected!", Search::kExact, Effect::kSetFlag, &SessionRecord::CarrierLost},
    {"NEW USER", Search::kExact, Effect::kSetFlag, &SessionRecord::NewUser},
    {"ORLMAIL", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::MailDoor},
    {"Keyboard input time exceeded", Search::kExact, Effect::kSetFlag,
     &SessionRecord::KeyboardTimeout},
    {"CALLBACK", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::Callback},
    {"Questionnaire", Search::kExact, Effect::kSetFlag, &SessionRecord::Questionnaire},
    {"Incorrect password", Search::kExact, Effect::kCount, &SessionRecord::BadPasswordCount},
    {"CD-ROM", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::CdRom},
};

// What the matcher looks for in every line: the three texts of the state machine, then the
// keywords in table order, so that the lowest keyword bit found is the first keyword to match,
// then the graphics modes and the drive path of a door, which a line would otherwise be
// searched for again.
enum MarkBit : std::size_t { kSeparatorBit, kLoggedOnBit, kLoggedOffBit, kFirstKeywordBit };
static_assert(kLoggedOnBit == kLoggedOnPattern);

constexpr std::size_t kKeywordCount = std::size(kKeywords);

// The graphics modes in the order they are tested, each with the field text it sets.
constexpr std::string_view kGraphicsModes[] = {"ANSI", "ASCII", "RIPScrip"};
constexpr std::string_view kGraphicsFields[] = {"ANS", "ASC", "RIP"};
constexpr std::size_t kFirstGraphicsBit = kFirstKeywordBit + kKeywordCount;
// A door named by a drive path (C:\DOORS\GAME.BAT) is the BBS running a batch file.
constexpr std::string_view kDrivePath = ":\\";
constexpr std::size_t kDrivePathBit = kFirstGraphicsBit + std::size(kGraphicsModes);
constexpr std::size_t kPatternCount = kDrivePathBit + 1;
static_assert(kPatternCount <= KeywordMatcher::kMaxPatterns);

// The patterns of the scan, in the order of MarkBit and the keyword table.
std::array<MatchPattern, kPatternCount> ScanPatterns() {
  std::array<MatchPattern, kPatternCount> patterns;
  patterns[kSeparatorBit] = {kSeparator};
  patterns[kLoggedOnBit] = {kLoggedOn};
  patterns[kLoggedOffBit] = {kLoggedOff};
  for (std::size_t k = 0; k < kKeywordCount; ++k) {
    patterns[kFirstKeywordBit + k] = {kKeywords[k].text,
                                      kKeywords[k].search == Search::kUpperCased};
  }
  for (std::size_t g = 0; g < std::size(kGraphicsModes); ++g) {
    patterns[kFirstGraphicsBit + g] = {kGraphicsModes[g]};
  }
  patterns[kDrivePathBit] = {kDrivePath};
  return patterns;
}

// True when the line's marks hold the pattern of bit.
bool Holds(PatternSet marks, std::size_t bit) { return (marks & (PatternSet{1} << bit)) != 0; }

// The longest "logged on" line whose reading waits for the session to stay listed, so that
// the rings hold at most this much text for each of their sessions.
constexpr std::size_t kLongestKeptLogOnLine = 512;

// The keyword numbers whose effect is not a plain tally.
constexpr std::size_t kGraphicsKeyword = 0;
constexpr std::size_t kDoorKeyword = 1;
static_assert(kKeywords[kGraphicsKeyword].effect == Effect::kGraphicsMode);
static_assert(kKeywords[kDoorKeyword].effect == Effect::kDoor);
static_assert(kKeywordCount < KeywordMatcher::kMaxPatterns, "room for the tally of no keyword");

}  // namespace

const KeywordMatcher& ScanMatcher() {
  static const std::array patterns = ScanPatterns();
  static const KeywordMatcher matcher(patterns);
  return matcher;
}

LogScanner::LogScanner(const Settings& settings, CallerLists& lists, BoardStats* stats)
    : rings_(settings, lists, stats), current_(BlankSession()), matcher_(ScanMatcher()) {}

void LogScanner::Handle(std::string_view line) {
  ++counts_.lines;
  Handle(line, matcher_.Matches(line));
}

std::span<const MarkedLine> LogScanner::MarkBlock(const LineBlock& block) {
  marked_.clear();
  matcher_.MarkLines(block, marked_);
  return marked_;
}

void LogScanner::HandleMarked(const LineBlock& block,
                              std::span<const std::vector<MarkedLine>> parts) {
  // Lines without a pattern are passed over, but still counted.
  counts_.lines += block.lines;
  for (const std::vector<MarkedLine>& marked : parts) {
    for (const MarkedLine& m : marked) Step(m.marks, [&] { return LineAt(block, m.at); });
  }
}

void LogScanner::Handle(std::string_view line, PatternSet marks) {
  Step(marks, [line] { return line; });
}

template <typename LineOf>
void LogScanner::Step(PatternSet marks, const LineOf& line_of) {
  switch (state_) {
    case ScanState::kBeforeFirstSeparator:
    case ScanState::kSessionCommitted:
      if (Holds(marks, kSeparatorBit)) {
        state_ = ScanState::kWaitingForLogOn;
        ++counts_.separators;
      }
      break;
    case ScanState::kWaitingForLogOn:
      if (Holds(marks, kLoggedOnBit)) {
        // The line is read when the session ends, and most of it only if the session stays
        // in the lists; a line too long to keep in the rings is read at once instead.
        const std::string_view line = line_of();
        if (line.size() <= kLongestKeptLogOnLine) {
          log_on_line_.assign(line);
        } else {
          ReadLogOnLine(line, current_);
          log_on_line_.clear();
        }
        tallies_.fill(0);
        current_.Graphics = BlankField<3>();
        state_ = ScanState::kSessionOpen;
        ++counts_.log_ons;
      }
      break;
    case ScanState::kSessionOpen:
      if (Holds(marks, kSeparatorBit)) {
        state_ = ScanState::kWaitingForLogOn;
        ++counts_.separators;
      } else if (Holds(marks, kLoggedOffBit)) {
        EndSession(line_of());
        state_ = ScanState::kSessionCommitted;
      } else {
        // A line without a keyword counts in the unused tally after the keywords', so that
        // the common lines take no branch that depends on what they hold.
        const PatternSet keywords =
            ((marks >> kFirstKeywordBit) & ((PatternSet{1} << kKeywordCount) - 1)) |
            (PatternSet{1} << kKeywordCount);
        const auto k = static_cast<std::size_t>(std::countr_zero(keywords));
        if (k == kGraphicsKeyword) [[unlikely]] {
          // Tested in this order, so RIPScrip outranks ASCII and ASCII outranks ANSI.
          for (std::size_t g = 0; g < std::size(kGraphicsModes); ++g) {
            if (Holds(marks, kFirstGraphicsBit + g))
              SetFixed(current_.Graphics, kGraphicsFields[g]);
          }
          break;
        }
        const bool batch_file = (k == kDoorKeyword) & Holds(marks, kDrivePathBit);
        tallies_[k] =
            static_cast<std::int16_t>(tallies_[k] + ((tallies_[k] < kCounterLimit) & !batch_file));
      }
      break;
  }
}

void LogScanner::EndSession(std::string_view line) {
  ++counts_.sessions;
  ReadLogOffLine(line, current_);
  if (!log_on_line_.empty()) ReadLogOnName(log_on_line_, current_);
  for (std::size_t k = 0; k < kKeywordCount; ++k) {
    const Keyword& keyword = kKeywords[k];
    if (keyword.field == nullptr) continue;
    const std::int16_t tally = tallies_[k];
    current_.*keyword.field =
        keyword.effect == Effect::kSetFlag ? (tally != 0 ? kTrue : kFalse) : tally;
  }
  rings_.Commit(current_, log_on_line_);
}

BlockPipeline::BlockPipeline(LogScanner& scanner, std::size_t threaded_block, std::size_t workers,
                             MarkWorker::Marking marking)
    : scanner_(scanner),
      threaded_block_(threaded_block),
      worker_count_(workers),
      marking_(marking),
      held_marked_(workers),
      marked_(workers) {}

void BlockPipeline::StartWorkers() {
  try {
    for (std::size_t w = 0; w < worker_count_; ++w)
      workers_.push_back(std::make_unique<MarkWorker>(ScanMatcher(), marking_));
  } catch (const std::system_error&) {
    // A machine out of threads (a limit on processes) still gets its scan, with the workers
    // that did start or in the main thread alone.
    worker_count_ = workers_.size();
  }
}

void BlockPipeline::Add(HeldBlock block, ScanTap* tap, LineReader& reader) {
  if (tap != nullptr) {
    Finish();
    scanner_.Settle();
    tap->OnBlock(block.block(), scanner_.MarkBlock(block.block()), reader);
    scanner_.HandleMarked(block.block());
    return;
  }
  if (workers_.empty()) {
    if (worker_count_ != 0 && block.block().text.size() >= threaded_block_) StartWorkers();
    if (workers_.empty()) {
      scanner_.HandleBlock(block.block());
      return;
    }
  }
  for (const auto& worker : workers_) worker->Wait();
  std::swap(marked_, held_marked_);
  HeldBlock before = std::exchange(held_, std::move(block));
  // Each worker takes about the same share of the block, from a line start to the next one.
  const LineBlock& in_hand = held_.block();
  const std::size_t size = in_hand.text.size();
  const std::size_t last = workers_.size() - 1;
  std::size_t from = 0;
  for (std::size_t w = 0; w < workers_.size(); ++w) {
    const std::size_t share = size * (w + 1) / workers_.size();
    const std::size_t to =
        w == last ? size : std::max(from, share == 0 ? 0 : NextLineStart(in_hand, share - 1));
    workers_[w]->Start(in_hand, from, to, held_marked_[w]);
    from = to;
  }
  if (before.lines() != 0) scanner_.HandleMarked(before.block(), marked_);
}

void BlockPipeline::Finish() {
  if (held_.lines() == 0) return;
  HeldBlock block = std::move(held_);
  for (const auto& worker : workers_) worker->Wait();
  scanner_.HandleMarked(block.block(), held_marked_);
}

void ScanLines(LineReader& reader, const Settings& settings, CallerLists& lists, Spinner& spinner,
               ScanTap* tap) {
  LogScanner scanner(settings, lists);
  ScanLines(reader, scanner, spinner, tap);
}

}  // namespace kavlor
