#include "log/board_stats.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "log/log_lines.h"
#include "text/log_year.h"
#include "text/text.h"

namespace kavlor {

namespace {

// Days since 1970-01-01 of a date of the calendar; none when the date does not exist.
std::optional<std::int64_t> CalendarDay(int year, int month, int day) {
  using namespace std::chrono;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return sys_days{date}.time_since_epoch().count();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// The hour of a log-on time HH:MM, none when it is no hour of the day.
std::optional<int> LogOnHour(const FixedText<5>& on_time) {
  const std::string_view t = on_time.view();
  if (!IsDigit(t[0]) || !IsDigit(t[1]) || t[2] != ':') return std::nullopt;
  const int hour = TwoDigits(t, 0);
  if (hour > 23) return std::nullopt;
  return hour;
}

// The length of a name field without its trailing blanks; a word at a time, since every
// listed session asks.
std::size_t NameLength(const FixedText<25>& name) {
  std::size_t n = name.bytes.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; n >= 8; n -= 8) {
      std::uint64_t word;
      std::memcpy(&word, name.bytes.data() + n - 8, sizeof word);
      const std::uint64_t other = word ^ 0x2020202020202020u;
      // The highest byte that is no blank is the word's last one that is no blank.
      if (other != 0)
        return n - 8 + (7 - static_cast<std::size_t>(std::countl_zero(other)) / 8) + 1;
    }
  }
  while (n > 0 && name.bytes[n - 1] == ' ') --n;
  return n;
}

// The eight bytes from p as one word.
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// True when one of the eight bytes of word is c.
bool HoldsByte(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (0x0101010101010101u * static_cast<unsigned char>(c));
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// Reads the date and log-on time of a "logged on" line as ReadLogOnDate does; a line in the
// BBS's own layout, "NAME logged on at MM/DD/YY HH:MM", needs no search, since the listed
// name ends right before it.
void ReadDate(std::string_view line, const FixedText<25>& name, FixedText<8>& date,
              FixedText<5>& on_time) {
  // The name is the text before the line's first "logged on" less one blank, so "logged on"
  // at this place is that first one; anything else goes the plain way.
  constexpr std::string_view kLead = "logged on at ";
  const std::size_t at = NameLength(name) + 1;
  if (line.size() >= at + kLead.size() + 14) {
    const char* lead = line.data() + at;
    const char* d = lead + kLead.size();
    // The first "/" after "logged on" is the third byte of the date, and the first ":" after
    // it the third of the time, as the plain reading finds them.
    if (Word(lead) == Word(kLead.data()) && Word(lead + 5) == Word(kLead.data() + 5) &&
        d[0] != '/' && d[1] != '/' && d[2] == '/' && !HoldsByte(Word(d + 3), ':') && d[11] == ':') {
      std::copy(d, d + 8, date.bytes.begin());
      std::copy(d + 9, d + 14, on_time.bytes.begin());
      return;
    }
  }
  ReadLogOnDate(line, date, on_time);
}

// A counter of a session as an addend; the scan never leaves one below 0.
std::uint64_t Amount(std::int16_t counter) {
  return counter > 0 ? static_cast<std::uint64_t>(counter) : 0;
}

// "1 session" or "N sessions", with the verb that goes with the number.
Text Sessions(std::uint64_t n, std::string_view one_verb, std::string_view many_verb) {
  return Text(std::to_string(n)) + (n == 1 ? " session " : " sessions ") +
         Text(n == 1 ? one_verb : many_verb);
}

}  // namespace

PeriodFigures FiguresOf(const BoardFigures& figures, const StatsPeriod& period) {
  PeriodFigures sum;
  for (int age = period.newest; age <= period.oldest; ++age) {
    const PeriodFigures& day = figures.days[static_cast<std::size_t>(age)];
    sum.calls += day.calls;
    sum.new_users += day.new_users;
    sum.messages += day.messages;
    sum.uploads += day.uploads;
    sum.downloads += day.downloads;
    sum.doors += day.doors;
  }
  return sum;
}

CalendarDate DaysBefore(const CalendarDate& date, int days) {
  using namespace std::chrono;
  const year_month_day from{std::chrono::year{date.year},
                            std::chrono::month{static_cast<unsigned>(date.month)},
                            std::chrono::day{static_cast<unsigned>(date.day)}};
  const year_month_day back{sys_days{from} - std::chrono::days{days}};
  return {static_cast<int>(static_cast<unsigned>(back.month())),
          static_cast<int>(static_cast<unsigned>(back.day())), static_cast<int>(back.year())};
}

Findings StatsFindings(const BoardFigures& figures) {
  Findings findings;
  if (figures.unreadable_dates != 0) {
    findings.push_back({Sessions(figures.unreadable_dates, "has", "have") +
                        " a date that is no date of the calendar (MM/DD/YY); the statistics "
                        "leave them out."});
  }
  if (figures.after_today != 0) {
    findings.push_back({Sessions(figures.after_today, "is", "are") +
                        " dated after today; the statistics leave them out."});
  }
  if (figures.untallied_sessions != 0) {
    findings.push_back(
        {"More than " + Text(std::to_string(kStatsMostCallers)) +
         " callers called in the last 30 days; the top callers come from the "
         "first " +
         Text(std::to_string(kStatsMostCallers)) + ", and " +
         Sessions(figures.untallied_sessions, "of the others counts", "of the others count") +
         " only in the totals."});
  }
  return findings;
}

BoardStats::BoardStats(const CalendarDate& today) {
  figures_.today = today;
  today_ = CalendarDay(today.year, today.month, today.day).value_or(0);
}

std::optional<std::int64_t> BoardStats::NewDateAge(const FixedText<8>& date) {
  const std::string_view d = date.view();
  std::optional<std::int64_t> age;
  if (d[2] == '/' && d[5] == '/' && IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[3]) &&
      IsDigit(d[4]) && IsDigit(d[6]) && IsDigit(d[7])) {
    const int year = FullYear(TwoDigits(d, 6), figures_.today.year);
    if (std::optional<std::int64_t> day = CalendarDay(year, TwoDigits(d, 0), TwoDigits(d, 3))) {
      age = today_ - *day;
    }
  }
  std::memcpy(&last_date_, date.bytes.data(), sizeof last_date_);
  last_age_ = age;
  last_known_ = true;
  return age;
}

void BoardStats::Count(const SessionRecord& session, std::string_view log_on_line) {
  FixedText<8> date = session.Date;
  FixedText<5> on_time = session.OnTime;
  if (!log_on_line.empty()) ReadDate(log_on_line, session.Name, date, on_time);
  std::uint64_t date_bytes;
  std::memcpy(&date_bytes, date.bytes.data(), sizeof date_bytes);
  const std::optional<std::int64_t> age =
      last_known_ && date_bytes == last_date_ ? last_age_ : NewDateAge(date);
  if (!age) {
    ++figures_.unreadable_dates;
    return;
  }
  if (*age < 0) {
    ++figures_.after_today;
    return;
  }
  if (*age >= kStatsDays) return;
  PeriodFigures& day = figures_.days[static_cast<std::size_t>(*age)];
  ++day.calls;
  day.new_users += session.NewUser != kFalse ? 1 : 0;
  day.messages += Amount(session.MsgCount);
  day.uploads += Amount(session.UploadCount);
  day.downloads += Amount(session.DownloadCount);
  day.doors += Amount(session.DoorCount);
  if (*age >= kStatsCallerDays) return;
  if (std::optional<int> hour = LogOnHour(on_time)) {
    ++figures_.calls_per_hour[static_cast<std::size_t>(*hour)];
  }
  TallyCaller(session);
}

void BoardStats::TallyCaller(const SessionRecord& session) {
  // The skip list's comparison: letter case and the blanks around the name do not count.
  std::string key(TrimBlanks(session.Name.view()));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  auto found = callers_.find(key);
  if (found == callers_.end()) {
    if (callers_.size() >= kStatsMostCallers) {
      ++figures_.untallied_sessions;
      return;
    }
    found = callers_.emplace(std::move(key), Tally{}).first;
  }
  Tally& tally = found->second;
  tally.name = session.Name;
  ++tally.calls;
  tally.uploads += Amount(session.UploadCount);
  tally.downloads += Amount(session.DownloadCount);
  tally.messages += Amount(session.MsgCount);
  tally.doors += Amount(session.DoorCount);
  tally.last = ++counted_;
}

BoardFigures BoardStats::Figures() const {
  BoardFigures figures = figures_;
  std::vector<const Tally*> tallies;
  tallies.reserve(callers_.size());
  for (const auto& [key, tally] : callers_) tallies.push_back(&tally);
  auto shown = [](const Tally& tally, std::uint64_t count) {
    return TopCaller{std::string(TrimBlanks(tally.name.view())), count};
  };
  // More first; of equal counts, the caller who called last.
  auto ahead = [](std::uint64_t Tally::*count) {
    return [count](const Tally* a, const Tally* b) {
      return a->*count != b->*count ? a->*count > b->*count : a->last > b->last;
    };
  };
  const std::size_t top = std::min(kStatsTopCallers, tallies.size());
  std::partial_sort(tallies.begin(), tallies.begin() + static_cast<std::ptrdiff_t>(top),
                    tallies.end(), ahead(&Tally::calls));
  for (std::size_t i = 0; i < top; ++i) {
    figures.top_callers.push_back(shown(*tallies[i], tallies[i]->calls));
  }
  auto most = [&](std::uint64_t Tally::*count) -> std::optional<TopCaller> {
    auto best = std::min_element(tallies.begin(), tallies.end(), ahead(count));
    if (best == tallies.end() || (*best)->*count == 0) return std::nullopt;
    return shown(**best, (*best)->*count);
  };
  figures.top_uploads = most(&Tally::uploads);
  figures.top_downloads = most(&Tally::downloads);
  figures.top_messages = most(&Tally::messages);
  figures.top_doors = most(&Tally::doors);
  return figures;
}

}  // namespace kavlor
