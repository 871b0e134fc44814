#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/clock.h"
#include "log/session_record.h"
#include "text/findings.h"

namespace kavlor {

// Days before today whose calls are counted day by day: the last 30 days and the 30 before.
inline constexpr int kStatsDays = 60;
// Days of the calls-per-day chart, today the last.
inline constexpr int kStatsChartDays = 14;
// Days whose callers are tallied one by one, and whose calls count by the hour.
inline constexpr int kStatsCallerDays = 30;
// The most callers tallied; the sessions of further callers count in every total but the tops.
inline constexpr std::size_t kStatsMostCallers = 100000;
// The most callers of the top list by calls.
inline constexpr std::size_t kStatsTopCallers = 5;

// What the listed sessions of some days held.
struct PeriodFigures {
  std::uint64_t calls = 0;
  std::uint64_t new_users = 0;
  std::uint64_t messages = 0;
  std::uint64_t uploads = 0;
  std::uint64_t downloads = 0;
  std::uint64_t doors = 0;

  friend bool operator==(const PeriodFigures&, const PeriodFigures&) = default;
};

// A caller at the top of one count, by the name of the caller's latest session.
struct TopCaller {
  std::string name;  // as the log wrote it, without the blanks around it
  std::uint64_t count = 0;

  friend bool operator==(const TopCaller&, const TopCaller&) = default;
};

// Everything the statistics show, as the scan left it.
struct BoardFigures {
  CalendarDate today;
  std::array<PeriodFigures, kStatsDays> days{};    // by days before today: 0 is today
  std::array<std::uint64_t, 24> calls_per_hour{};  // of the last 30 days, by log-on hour
  std::vector<TopCaller> top_callers;              // most calls first, at most five
  std::optional<TopCaller> top_uploads;            // none when nobody uploaded
  std::optional<TopCaller> top_downloads;
  std::optional<TopCaller> top_messages;
  std::optional<TopCaller> top_doors;
  std::uint64_t unreadable_dates = 0;    // listed sessions whose date could not be read
  std::uint64_t after_today = 0;         // listed sessions dated after today
  std::uint64_t untallied_sessions = 0;  // recent sessions of callers past the tallied ones
};

// A period of the totals: its name in the data file, its label, and its days before today.
struct StatsPeriod {
  std::string_view key;
  std::string_view label;
  int newest;
  int oldest;
};

// Today, yesterday, the last 7 days, the 7 before, the last 30 days and the 30 before.
inline constexpr std::array<StatsPeriod, 6> kStatsPeriods = {{
    {"today", "Today", 0, 0},
    {"yesterday", "Yesterday", 1, 1},
    {"last_7_days", "Last 7 days", 0, 6},
    {"previous_7_days", "Previous 7 days", 7, 13},
    {"last_30_days", "Last 30 days", 0, 29},
    {"previous_30_days", "Previous 30 days", 30, 59},
}};

// The sums of the days of period.
PeriodFigures FiguresOf(const BoardFigures& figures, const StatsPeriod& period);

// The date that lies days before date on the calendar (leap days included).
CalendarDate DaysBefore(const CalendarDate& date, int days);

// The warnings the statistics give: dates that could not be read, sessions after today,
// callers past the tallied ones.
Findings StatsFindings(const BoardFigures& figures);

// Counts the sessions that the caller lists take, for the statistics bulletin; memory stays
// bounded: a counter set for each of the last 60 days and, for the last 30 days, a tally for
// each of at most kStatsMostCallers callers.
class BoardStats {
 public:
  // Counts against today as the run's date.
  explicit BoardStats(const CalendarDate& today);
  // Counts a listed session; its Date and OnTime are read from log_on_line, or taken from the
  // session when log_on_line is empty.
  void Count(const SessionRecord& session, std::string_view log_on_line);
  // The figures of the sessions counted so far, the top lists made.
  BoardFigures Figures() const;

 private:
  // What one caller did in the last 30 days.
  struct Tally {
    FixedText<25> name;  // as the caller's latest session wrote it
    std::uint64_t calls = 0;
    std::uint64_t uploads = 0;
    std::uint64_t downloads = 0;
    std::uint64_t messages = 0;
    std::uint64_t doors = 0;
    std::uint64_t last = 0;  // the caller's latest session, by its place among those counted
  };

  // Days before today of a log date MM/DD/YY other than the session before's, kept for the
  // next; none when it is no date of the calendar.
  std::optional<std::int64_t> NewDateAge(const FixedText<8>& date);
  void TallyCaller(const SessionRecord& session);

  BoardFigures figures_;
  std::int64_t today_ = 0;  // days since 1970-01-01
  std::uint64_t counted_ = 0;
  // The date of the session before and its age: a log's sessions come day by day.
  std::uint64_t last_date_ = 0;  // its eight bytes
  std::optional<std::int64_t> last_age_;
  bool last_known_ = false;
  std::unordered_map<std::string, Tally> callers_;  // by the name as the skip list compares it
};

}  // namespace kavlor
