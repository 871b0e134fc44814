/*
 * Works out what a trim keeps and drops of the log, and words the result. PlanTrim takes the split
 * from a TrimCopy that has already taken in the log, then reads the log again to count the lines
 * on both sides. PreviewTrim first runs a fresh TrimCopy into a sink that keeps nothing, so a
 * preview and a real trim share one calculation. The text functions work from the finished
 * TrimPlan and never read the log.
 */
#include "maint/trim_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/failure.h"

namespace kavlor {

namespace {

constexpr std::string_view kHeadLine = "****************************************\r\n";
constexpr std::size_t kChunk = 1024 * 1024;
constexpr std::size_t kLongestDateLine = 512;
constexpr char kEndMark = '\x1A';

// The lines of log between from and end: one per CR, and one more for a last line that has
// no line end.
std::uint64_t LinesBetween(ByteSource& log, std::uint64_t from, std::uint64_t end) {
  std::vector<char> chunk(kChunk);
  std::uint64_t lines = 0;
  // Starting both as CR lets an empty range count as ended, so it gives 0 lines, not 1.
  char last = '\r';
  char before_last = '\r';
  for (std::uint64_t at = from; at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
    std::size_t got = log.ReadAt(at, chunk.data(), want);
    // Without this, a log shorter than end would keep the loop going forever.
    if (got == 0) Fail(msg::kInputPastEnd);
    lines += static_cast<std::uint64_t>(std::count(chunk.data(), chunk.data() + got, '\r'));
    // After a one-byte read the byte before it is the previous read's last, so a CR LF split
    // between two reads still ends its line.
    before_last = got > 1 ? chunk[got - 2] : last;
    last = chunk[got - 1];
    at += got;
  }
  bool ended = last == '\r' || (last == '\n' && before_last == '\r');
  return lines + (ended ? 0 : 1);
}

// The bytes of log at offset, up to n of them.
std::string BytesAt(ByteSource& log, std::uint64_t offset, std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    std::size_t more = log.ReadAt(offset + got, bytes.data() + got, n - got);
    if (more == 0) break;
    got += more;
  }
  bytes.resize(got);
  return bytes;
}

// The log date of a "logged on" line: the 8 characters from 2 before its first "/".
Text LogDateOf(std::string_view line) {
  std::size_t slash = line.find('/');
  // In "06/14/26" the slash is at 2 and the date starts at 0; a slash nearer the start would make
  // slash - 2 wrap around.
  if (slash == std::string_view::npos || slash < 2) return {};
  return Text(line.substr(slash - 2, 8));
}

// Takes bytes and keeps none.
class DiscardingSink : public ByteSink {
 public:
  void Write(std::string_view) override {}
};

}  // namespace

TrimPlan PreviewTrim(TrimCopy& trim, ByteSource& log, std::uint64_t log_size) {
  DiscardingSink nowhere;
  trim.TakeIn(log, log_size, nowhere, true);
  return PlanTrim(trim, log, log_size);
}

std::uint64_t EndAtSwitch(const TrimCopy& trim, ByteSource& log) {
  std::uint64_t end = trim.handled_to();
  if (trim.copying()) return end;
  // Reading until nothing comes back also counts bytes appended after any earlier look at the
  // log's size.
  std::vector<char> chunk(kChunk);
  while (std::size_t got = log.ReadAt(end, chunk.data(), chunk.size())) end += got;
  return end;
}

std::uint64_t DroppedEnd(const TrimCopy& trim, ByteSource& log, std::uint64_t log_end) {
  if (!trim.copying()) return log_end;
  std::uint64_t from = trim.copied_from();
  // The offsets are unsigned, so a copy starting nearer the log's start than one head line must
  // not be stepped back.
  if (from >= kHeadLine.size() &&
      BytesAt(log, from - kHeadLine.size(), kHeadLine.size()) == kHeadLine) {
    return from - kHeadLine.size();
  }
  return from;
}

TrimPlan PlanTrim(const TrimCopy& trim, ByteSource& log, std::uint64_t log_end) {
  TrimPlan plan;
  plan.keeps_a_session = trim.copying();
  plan.dropped_bytes = DroppedEnd(trim, log, log_end);
  plan.dropped_lines = LinesBetween(log, 0, plan.dropped_bytes);
  if (plan.keeps_a_session) {
    std::uint64_t from = trim.copied_from();
    std::string first = BytesAt(log, from, kLongestDateLine);
    // A copy that starts at a Ctrl-Z keeps the bytes as they stand, with no head line.
    bool head = first.empty() || first.front() != kEndMark;
    // The head line lies before `from`, so it is added here. If the log had a different separator
    // there, kept and dropped lines add up to one more than log_lines.
    plan.kept_lines = LinesBetween(log, from, log_end) + (head ? 1 : 0);
    if (head) plan.kept_from = LogDateOf(first.substr(0, first.find('\r')));
  }
  plan.log_lines = plan.dropped_lines + LinesBetween(log, plan.dropped_bytes, log_end);
  return plan;
}

Text GroupedNumber(std::uint64_t n) {
  std::string digits = std::to_string(n);
  Text grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: in 7336 that is at i = 1, with 3
    // left.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

Text SizeText(std::uint64_t bytes) {
  constexpr std::string_view kUnits[] = {"KB", "MB", "GB"};
  std::uint64_t unit = 1024;
  std::size_t u = 0;
  // Moves up only from 10 of the next unit: 10 MB less one byte still reads "10,240 KB". GB is the
  // last unit, however large the count.
  while (u + 1 < std::size(kUnits) && bytes >= unit * 1024 * 10) {
    unit *= 1024;
    ++u;
  }
  // Rounds to the nearest unit, so 1536 bytes give 2 KB, but a log that is not empty shows at
  // least 1.
  std::uint64_t whole = std::max<std::uint64_t>(bytes == 0 ? 0 : 1, (bytes + unit / 2) / unit);
  return GroupedNumber(whole) + " " + Text(kUnits[u]);
}

Text TrimDoneText(const TrimPlan& plan, std::string_view archive) {
  Text kept = "Kept " + GroupedNumber(plan.kept_lines) + " lines";
  if (!plan.kept_from.empty()) kept += " from " + plan.kept_from + " on";
  Text text = kept + "; dropped " + GroupedNumber(plan.dropped_lines) + " lines (" +
              SizeText(plan.dropped_bytes) + ")";
  if (!archive.empty()) text += " into " + Text(archive);
  return text + ".";
}

Text TrimPreviewText(const TrimPlan& plan, std::string_view log_file, int days_to_keep) {
  if (!plan.keeps_a_session) {
    Text days = days_to_keep == 1 ? Text("day") : GroupedNumber(days_to_keep) + " days";
    return "A trim today finds no session of the last " + days + " in " + Text(log_file) + " (" +
           GroupedNumber(plan.log_lines) + " lines).";
  }
  Text text = "A trim today keeps " + GroupedNumber(plan.kept_lines) + " of " +
              GroupedNumber(plan.log_lines) + " lines";
  if (!plan.kept_from.empty()) text += " (the sessions from " + plan.kept_from + " on)";
  text += " and drops " + GroupedNumber(plan.dropped_lines) + " lines (" +
          SizeText(plan.dropped_bytes) + ")";
  if (!plan.kept_from.empty()) text += " before " + plan.kept_from;
  return text + ".";
}

}  // namespace kavlor
