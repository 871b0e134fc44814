#pragma once

namespace kavlor {

// The four-digit year of a two-digit log year: the one that lies between today's year minus
// 49 and today's year plus 50.
int FullYear(int two_digit_year, int today_year);

}  // namespace kavlor
