// Feeds arbitrary log bytes to the decisions of the log trim: the dates of "logged on" lines,
// whether a line starts the copy, and the copy taken in one piece or in several.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "files/clock.h"
#include "fuzz_check.h"
#include "maint/day_number.h"
#include "maint/log_trim.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"

namespace {

using kavlor::fuzz::Expect;

const std::string kHead = std::string(40, '*') + "\r\n";

// The parameters that the first bytes of an input choose.
struct Setup {
  kavlor::CalendarDate today;
  std::int16_t days_to_keep;
  std::uint8_t seed;
};

kavlor::Settings TrimSettings(std::int16_t days_to_keep) {
  kavlor::Settings settings;
  settings.TrimLog = true;
  settings.DaysToKeep = days_to_keep;
  return settings;
}

// The same day count that DayNumber gives a date, for the bounds of a log date.
std::int32_t DayCount(int year, int days_into_year) { return year * 365 + days_into_year; }

void CheckDayNumber(std::string_view text) {
  try {
    kavlor::DayNumber(text);
  } catch (const kavlor::RunEnded& end) {
    Expect(end.message() == kavlor::msg::kOverflow, "DayNumber failed with another message");
  }
}

void CheckFullYear(int two_digits, int today_year) {
  int year = kavlor::FullYear(two_digits, today_year);
  Expect(year >= today_year - 49 && year <= today_year + 50, "FullYear left the century window");
  Expect((year - two_digits) % 100 == 0, "FullYear changed the two digits");
}

// Checks what the trim decides about one line; none of it may fail on any line.
void CheckLine(std::string_view line, const Setup& setup, const kavlor::TrimCopy& trim,
               const std::optional<kavlor::TrimCopy>& longer) {
  std::optional<std::int32_t> day = kavlor::LogOnDayNumber(line, setup.today.year);
  if (day) {
    Expect(*day >= DayCount(setup.today.year - 49, 1) &&
               *day <= DayCount(setup.today.year + 50, 334 + 31),
           "a log date lies outside the century window");
  }
  bool starts = trim.StartsCopy(line);
  if (starts)
    Expect(line.find("logged on") != std::string_view::npos,
           "a line without a log-on starts the copy");
  if (starts && longer) Expect(longer->StartsCopy(line), "keeping more days dropped a recent line");
}

// The copy of the whole log taken in one call, as when the scan found nothing to copy.
std::string CopyAtOnce(const Setup& setup, const std::string& log) {
  kavlor::TrimCopy trim({}, TrimSettings(setup.days_to_keep), setup.today);
  kavlor::MemorySource source(log);
  kavlor::MemorySink out;
  trim.TakeIn(source, log.size(), out, true);
  return out.bytes();
}

// The same copy taken while the log grows: a call per cut, then the final one.
std::string CopyInSteps(const Setup& setup, const std::string& log,
                        const std::vector<std::size_t>& cuts) {
  kavlor::TrimCopy trim({}, TrimSettings(setup.days_to_keep), setup.today);
  kavlor::MemorySource source(log);
  kavlor::MemorySink out;
  for (std::size_t cut : cuts) {
    trim.TakeIn(source, cut, out, false);
    // A BBS appends its next line right after the copy, so the copy must end on a line end
    // that is settled: an LF, or a CR with a byte after it (a CR alone may yet get its LF).
    const std::string& so_far = out.bytes();
    bool settled = so_far.empty() || so_far.back() == '\n' ||
                   (so_far.back() == '\r' && trim.handled_to() < cut);
    Expect(settled, "a copy that may still grow ends inside a line");
    Expect(trim.handled_to() <= cut, "the copy handled bytes the log did not have yet");
  }
  trim.TakeIn(source, log.size(), out, true);
  return out.bytes();
}

// Checks that a copy is the head and the log from a recent log-on line, or the log from its
// Ctrl-Z, or nothing.
void CheckCopyShape(const std::string& copy, const std::string& log) {
  if (copy.empty()) return;
  std::size_t mark = log.find('\x1A');
  bool from_mark = mark != std::string::npos && copy == log.substr(mark);
  bool from_line = copy.starts_with(kHead) && copy.size() - kHead.size() <= log.size() &&
                   log.ends_with(std::string_view(copy).substr(kHead.size()));
  Expect(from_mark || from_line, "the copy is no tail of the log");
}

}  // namespace

// Bytes 0 to 2 choose today, bytes 3 and 4 DaysToKeep, byte 5 the cuts; the rest is the log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  Setup setup;
  setup.today = {data[0] % 12 + 1, data[1] % 31 + 1, 1900 + data[2]};
  setup.days_to_keep = std::max<std::int16_t>(1, static_cast<std::int16_t>(data[3] | data[4] << 8));
  setup.seed = data[5];
  std::string log(reinterpret_cast<const char*>(data + 6), size - 6);

  CheckDayNumber(std::string_view(log).substr(0, 64));
  CheckFullYear(setup.seed % 100, setup.today.year);

  kavlor::TrimCopy trim({}, TrimSettings(setup.days_to_keep), setup.today);
  std::optional<kavlor::TrimCopy> longer;
  if (setup.days_to_keep < 32767) {
    longer.emplace(kavlor::PathResolver(),
                   TrimSettings(static_cast<std::int16_t>(setup.days_to_keep + 1)), setup.today);
  }
  kavlor::MemorySource source(log);
  kavlor::LineReader reader(source);
  while (!reader.AtEndOfFile()) CheckLine(reader.ReadLine(), setup, trim, longer);

  // Up to four cuts spread by the seed, as a BBS that appends while the trim goes on.
  std::vector<std::size_t> cuts;
  std::uint32_t state = setup.seed;
  for (int i = 0; i < (setup.seed & 3) + 1 && !log.empty(); ++i) {
    state = state * 1103515245u + 12345u;
    cuts.push_back((state >> 8) % (log.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());
  std::string at_once = CopyAtOnce(setup, log);
  CheckCopyShape(at_once, log);
  Expect(CopyInSteps(setup, log, cuts) == at_once, "taking the log in steps changed the copy");
  return 0;
}
