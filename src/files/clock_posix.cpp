/*
 * Takes the local date from time and localtime_r; if either fails, the default 1 January 1980 is
 * returned.
 */
#include <ctime>

#include "files/clock.h"

namespace kavlor {

CalendarDate SystemDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return {};
  // A tm counts months from 0 and years from 1900.
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

}  // namespace kavlor
