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
  int utc_offset_minutes = 0;  // local time minus UTC
};

// The version of the JSON document's layout, the "version" the document carries.
inline constexpr int kCallerJsonVersion = 1;

// The run time in ISO 8601 with its offset from UTC: YYYY-MM-DDTHH:MM:SS+HH:MM.
std::string IsoDateTime(const RunTime& time);

// The four-digit year of a two-digit log year: the one from today_year - 49 to today_year + 50,
// the window by which trimming dates the log (kept here because this floor sits below it).
int LogYear(int two_digit_year, int today_year);

// A log date MM/DD/YY as YYYY-MM-DD by LogYear; none when it is not two digits, "/", two
// digits, "/", two digits, or the month or day is out of the calendar.
std::optional<std::string> IsoDate(std::string_view log_date, int today_year);

// A log date and time (MM/DD/YY, HH:MM) as YYYY-MM-DDTHH:MM:00, the century by LogYear; the
// next day's date when next_day is set; none when either cannot be read.
std::optional<std::string> IsoCallTime(std::string_view log_date, std::string_view log_time,
                                       int today_year, bool next_day);

// A speed as the bulletin shows it ("2400", "9600E", "57.6K", "115K") in bits per second;
// thousands are the standard line rate they stand for (115K is 115200). None
// when the text is no number.
std::optional<long long> SpeedBitsPerSecond(std::string_view speed_text);

// The caller list and the new-user list as a UTF-8 JSON document of version
// kCallerJsonVersion (two-space indent, a line end at the end): the title text, the run time,
// and for each listed call its name, date, on and off times, start and end as date-times,
// node, speed in bits per second and as shown, graphics mode, counters and flags. Blank
// entries are left out; every field of a call is there, null when the log left it blank or
// unreadable; texts are code page 437 turned into UTF-8, the log's as ShownLogText shows
// them. With stats, the board statistics follow under "stats".
std::string CallerListsJson(const CallerLists& lists, std::string_view title_text,
                            const RunTime& time, const BoardFigures* stats = nullptr);

}  // namespace kavlor
