#pragma once

#include "text/text.h"

namespace kavlor {

// A day of the calendar, as the system clock gives it.
struct CalendarDate {
  int month = 1;
  int day = 1;
  int year = 1980;
};

// Today's date from the system clock, in local time.
CalendarDate SystemDate();
// The date as 'MM-DD-YYYY', always 10 characters (a year beyond 9999 keeps its last 4 digits).
Text TodayText(const CalendarDate& date);

}  // namespace kavlor
