#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/log_year.h"

namespace kavlor {

// The day count of a date text 'MM/DD/YYYY' or 'MM-DD-YYYY': year × 365 plus the days of the
// months before plus the day, with no leap days; 0 when the text lacks two separators. A
// number outside 16 bits fails "Overflow". Serves only to compare two dates.
std::int32_t DayNumber(std::string_view text);

// The day number of the date in a "logged on" line (its first "/" taken as the one after the
// month, the year given two digits), on the scale of DayNumber; no value when the line's
// month, day or year cannot be read within the calendar's range. Never fails.
std::optional<std::int32_t> LogOnDayNumber(std::string_view line, int today_year);

}  // namespace kavlor
