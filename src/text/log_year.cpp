/*
 * Counts years from the earliest allowed one, modulo 100: 99 seen in 2024 gives 1999.
 */
#include "text/log_year.h"

namespace kavlor {

int FullYear(int two_digit_year, int today_year) {
  int earliest = today_year - 49;
  return earliest + (((two_digit_year - earliest) % 100) + 100) % 100;
}

}  // namespace kavlor
