#include "maint/log_trim.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/atomic_replace.h"
#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/host_files.h"
#include "maint/day_number.h"
#include "text/failure.h"
#include "text/number.h"

namespace kavlor {

namespace {

constexpr std::string_view kLoggedOn = "logged on";
constexpr std::string_view kTrimmedLogHead = "****************************************\r\n";
static_assert(kTrimmedLogHead.size() == 42);

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kLongestPiece = 1024 * 1024;

// The bytes of a source from one offset up to a fixed end, read as a stream.
class RangeSource : public ByteSource {
 public:
  RangeSource(ByteSource& base, std::uint64_t from, std::uint64_t end)
      : base_(base), position_(from), end_(end) {}

  std::size_t Read(char* buffer, std::size_t n) override {
    std::size_t got = ReadAt(position_, buffer, n);
    position_ += got;
    return got;
  }

  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    if (offset >= end_) return 0;
    std::uint64_t room = end_ - offset;
    return base_.ReadAt(offset, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, room)));
  }

 private:
  ByteSource& base_;
  std::uint64_t position_;
  std::uint64_t end_;
};

// The offset just past the last line end between from and end whose line end is settled:
// an LF, or a CR with a byte after it; from when there is none.
std::uint64_t LastLineEnd(ByteSource& log, std::uint64_t from, std::uint64_t end) {
  std::vector<char> chunk(kChunk);
  std::uint64_t high = end;
  while (high > from) {
    std::uint64_t low = high - std::min<std::uint64_t>(kChunk, high - from);
    std::size_t want = static_cast<std::size_t>(high - low);
    if (log.ReadAt(low, chunk.data(), want) != want) Fail(msg::kInputPastEnd);
    for (std::size_t i = want; i-- > 0;) {
      std::uint64_t at = low + i;
      if (chunk[i] == '\n' || (chunk[i] == '\r' && at + 1 < end)) return at + 1;
    }
    high = low;
  }
  return from;
}

// Copies the bytes of log from `from` up to end to out, head first. Out may be a log that the
// BBS appends to at the same time, so every write ends with a whole line and no line of the
// BBS can come between the parts of one; only a line longer than kLongestPiece is split.
void CopyRange(ByteSource& log, std::uint64_t from, std::uint64_t end, ByteSink& out,
               std::string_view head) {
  std::string piece(head);
  while (from < end) {
    std::size_t held = piece.size();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - from));
    piece.resize(held + want);
    if (log.ReadAt(from, piece.data() + held, want) != want) Fail(msg::kInputPastEnd);
    from += want;
    if (from == end) break;
    std::size_t cut = piece.size();
    auto ends_line = [&](std::size_t at) {
      return piece[at - 1] == '\n' || (piece[at - 1] == '\r' && at < piece.size());
    };
    while (cut > 0 && !ends_line(cut)) --cut;
    if (cut == 0 && piece.size() >= kLongestPiece) cut = piece.size();
    if (cut == 0) continue;
    out.Write(std::string_view(piece).substr(0, cut));
    piece.erase(0, cut);
  }
  if (!piece.empty()) out.Write(piece);
}

}  // namespace

TrimCopy::TrimCopy(const PathResolver& paths, const Settings& settings, const CalendarDate& today)
    : paths_(paths), log_file_(settings.LogFile), days_to_keep_(settings.DaysToKeep) {
  Text today_text = TodayText(today);
  today_number_ = DayNumber(today_text);
  today_year_ = static_cast<int>(NumberValue(RightPart(today_text, 4)));
}

TrimCopy::~TrimCopy() {
  if (!temp_) return;
  temp_.reset();
  if (!temp_is_log_) CurrentFileSystem().Remove(temp_host_path_);
}

template <typename Step>
void TrimCopy::Guarded(Step step) {
  if (failure_) return;
  try {
    step();
  } catch (const RunEnded& end) {
    // An interruption ends the run as ever; only a failure of the file ends the copy alone.
    if (end.status() != ExitStatus::kFailure) throw;
    failure_ = end;
    if (temp_) {
      temp_.reset();
      CurrentFileSystem().Remove(temp_host_path_);
    }
  }
}

void TrimCopy::Discard() {
  if (!temp_) return;
  temp_.reset();
  CurrentFileSystem().Remove(temp_host_path_);
}

void TrimCopy::GuardedSink::Write(std::string_view bytes) {
  trim_.Guarded([&] { trim_.temp_->Write(bytes); });
}

void TrimCopy::ReportCopyFailure() const {
  if (failure_) throw *failure_;
}

void TrimCopy::BeginScan(LineReader& reader) {
  copying_ = false;
  handled_to_ = reader.offset();
  Guarded([&] {
    std::string where = "creating the trimmed copy of " + log_file_;
    // Made beside the file the log's name leads to, as that is where it is renamed to.
    std::string target = FollowLinks(Resolve(paths_, log_file_, PathUse::kOpen, where));
    FileHandle file;
    FsError error =
        CreateBeside(target, kOpenRead | kOpenWrite | kOpenAppend, 0600, file, temp_host_path_);
    if (error != FsError::kNone) {
      Fail(FaultMessage(FileOp::kOpenForWriting, error, target), where);
    }
    temp_.emplace(OutputFile::Adopt(file, temp_host_path_, "the trimmed copy of " + log_file_));
  });
}

bool TrimCopy::StartsCopy(std::string_view line) const {
  if (Find(line, kLoggedOn) == 0) return false;
  std::optional<std::int32_t> day = LogOnDayNumber(line, today_year_);
  return day && today_number_ - *day <= days_to_keep_;
}

void TrimCopy::StartCopy(LineReader& reader, std::uint64_t from, ByteSink& out) {
  copying_ = true;
  copied_from_ = from;
  reader.StartRawCopy(from, out);
}

void TrimCopy::OnLine(std::string_view line, LineReader& reader) {
  if (copying_ || failure_) return;  // the reader hands every byte to the copy by itself now
  handled_to_ = reader.line_offset();
  if (StartsCopy(line)) {
    sink_.Write(kTrimmedLogHead);
    StartCopy(reader, reader.line_offset(), sink_);
  }
}

void TrimCopy::OnBlock(const LineBlock& block, std::span<const MarkedLine> marked,
                       LineReader& reader) {
  if (copying_ || failure_) return;
  // The block is the bytes just taken, so it starts that far before the reader's offset.
  const std::uint64_t block_offset = reader.offset() - block.text.size();
  for (const MarkedLine& m : marked) {
    if ((m.marks & (PatternSet{1} << kLoggedOnPattern)) == 0) continue;
    const std::string_view line = LineAt(block, m.at);
    if (!StartsCopy(line)) continue;
    sink_.Write(kTrimmedLogHead);
    StartCopy(reader, block_offset + static_cast<std::uint64_t>(line.data() - block.text.data()),
              sink_);
    return;
  }
  handled_to_ = reader.line_offset();
}

void TrimCopy::EndScan(LineReader& reader) {
  // Bytes behind a Ctrl-Z were never read as lines; they may hold sessions the BBS
  // appended after a stray Ctrl-Z, so they are kept whole.
  if (failure_) return;
  if (!copying_ && reader.end_mark_offset()) StartCopy(reader, *reader.end_mark_offset(), sink_);
  if (copying_) {
    reader.DrainRawCopy();
    handled_to_ = reader.source_offset();
  }
  // Without the copy, handled_to_ stays at the last line: the BBS may not have finished it.
  Guarded([&] { temp_->Flush(); });
}

void TrimCopy::TakeIn(ByteSource& log, std::uint64_t log_size, ByteSink& out, bool final) {
  if (log_size < handled_to_) Fail(msg::kInputPastEnd);
  std::string_view head;
  std::uint64_t from = handled_to_;
  if (!copying_) {
    RangeSource source(log, handled_to_, log_size);
    LineReader reader(source, handled_to_);
    std::optional<std::uint64_t> start;
    while (!start && !reader.AtEndOfFile()) {
      std::string_view line = reader.ReadLine();
      if (!final && reader.offset() >= log_size) {
        handled_to_ = reader.line_offset();
        return;
      }
      if (StartsCopy(line)) {
        start = reader.line_offset();
        head = kTrimmedLogHead;
      }
    }
    if (!start) start = reader.end_mark_offset();
    if (!start) {
      handled_to_ = reader.offset();
      return;
    }
    from = *start;
  }
  std::uint64_t end = final ? log_size : LastLineEnd(log, from, log_size);
  if (!head.empty() && end == from) return;  // the head goes out only with its line
  CopyRange(log, from, end, out, head);
  if (!copying_) copied_from_ = from;
  copying_ = true;
  handled_to_ = end;
}

bool TrimCopy::DropsBareLineFeed(ByteSource& log, std::uint64_t log_size) const {
  std::uint64_t end = copying_ ? copied_from_ : log_size;
  std::vector<char> chunk(kChunk);
  bool cr_before = false;
  for (std::uint64_t at = 0; at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
    std::size_t got = log.ReadAt(at, chunk.data(), want);
    if (got == 0) break;
    if (FindBareLineFeed({chunk.data(), got}, cr_before) < got) return true;
    cr_before = chunk[got - 1] == '\r';
    at += got;
  }
  return false;
}

std::uint64_t TrimCopy::GiveBackUnfinishedLine(ByteSource& log) {
  if (!copying_) return 0;
  std::uint64_t end = LastLineEnd(log, copied_from_, handled_to_);
  std::uint64_t unfinished = handled_to_ - end;
  handled_to_ = end;
  return unfinished;
}

namespace {

// "7 days", or "day" for one.
Text SpanOfDays(const Settings& settings) {
  Text days = Text(TrimBlanks(NumberText(settings.DaysToKeep)));
  return settings.DaysToKeep == 1 ? Text("day") : days + " days";
}

}  // namespace

std::optional<Finding> KeepsNothingFinding(bool keeps_a_session, const Settings& settings) {
  if (keeps_a_session) return std::nullopt;
  Text days = Text(TrimBlanks(NumberText(settings.DaysToKeep)));
  return Finding{settings.LogFile + " has no session of the last " + SpanOfDays(settings) +
                 " (DaysToKeep=" + days +
                 "): a run leaves it whole, as a trim would keep nothing."};
}

Finding KeptWholeFinding(const Settings& settings) {
  return Finding{"Log not trimmed: " + settings.LogFile + " has no session of the last " +
                 SpanOfDays(settings) + "; nothing was dropped"};
}

}  // namespace kavlor
