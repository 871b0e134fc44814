#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/clock.h"
#include "log/board_stats.h"
#include "log/caller_lists.h"
#include "log/session_record.h"

namespace kavlor {

// When a run took place, as the JSON of the lists records it.
struct RunTime {
  CalendarDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The four-digit year of a two-digit log year: the one from today_year - 49 to today_year + 50,
// the window by which trimming dates the log (kept here because this floor sits below it).
int LogYear(int two_digit_year, int today_year);

// A log date MM/DD/YY as YYYY-MM-DD by LogYear; none when it is not two digits, "/", two
// digits, "/", two digits, or the month or day is out of the calendar.
std::optional<std::string> IsoDate(std::string_view log_date, int today_year);

// The caller list and the new-user list as a UTF-8 JSON document (two-space indent, a line
// end at the end): the title text, the run time, and for each listed call its name, date,
// on and off times, node, speed, graphics mode, counters and flags. Blank entries and blank
// fields are left out; texts are code page 437 turned into UTF-8, the log's as ShownLogText
// shows them. With stats, the board statistics follow under "stats".
std::string CallerListsJson(const CallerLists& lists, std::string_view title_text,
                            const RunTime& time, const BoardFigures* stats = nullptr);

}  // namespace kavlor
