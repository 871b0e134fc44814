#include "maint/day_number.h"

#include <cmath>

#include "text/number.h"
#include "text/text.h"

namespace kavlor {

namespace {

// Days of a 365-day year before the first of each month; February always has 28.
constexpr std::int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::int32_t DaysBefore(int month) {
  return month >= 1 && month <= 12 ? kDaysBefore[month - 1] : 0;
}

std::int32_t Combine(int year, int month, int day) {
  return static_cast<std::int32_t>(year) * 365 + DaysBefore(month) + day;
}

// The number at the start of text when it rounds to a value from low to high.
std::optional<int> NumberInRange(std::string_view text, int low, int high) {
  double value = NumberValue(text);
  if (!std::isfinite(value)) return std::nullopt;
  double rounded = std::nearbyint(value);
  if (rounded < low || rounded > high) return std::nullopt;
  return static_cast<int>(rounded);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t DayNumber(std::string_view text) {
  int a = Find(text, "/");
  int b = a == 0 ? 0 : Find(text, "/", a + 1);
  if (a == 0) {
    a = Find(text, "-");
    b = a == 0 ? 0 : Find(text, "-", a + 1);
  }
  if (a == 0 || b == 0) return 0;
  int month = RoundToInt16(NumberValue(LeftPart(text, a - 1)));
  int day = RoundToInt16(NumberValue(MidPart(text, a + 1, b - a)));
  int year = RoundToInt16(NumberValue(MidPart(text, b + 1, 4)));
  return Combine(year, month, day);
}

std::optional<std::int32_t> LogOnDayNumber(std::string_view line, int today_year) {
  // The date stands as MM/DD/YY around the line's first "/"; a name may hold a "/" too, and
  // then whatever stands there is not a date and must not count as one.
  int s = Find(line, "/");
  if (s < 3) return std::nullopt;
  std::string_view month_text = MidPart(line, s - 2, 2);
  std::string_view day_text = MidPart(line, s + 1, 2);
  std::string_view year_text = MidPart(line, s + 4, 2);
  if (MidPart(line, s + 3, 1) != "/" || Find(day_text, "/") != 0) return std::nullopt;
  if (year_text.size() != 2 || !IsDigit(year_text[0]) || !IsDigit(year_text[1])) {
    return std::nullopt;
  }
  std::optional<int> month = NumberInRange(month_text, 1, 12);
  std::optional<int> day = NumberInRange(day_text, 1, 31);
  if (!month || !day) return std::nullopt;
  int year = FullYear((year_text[0] - '0') * 10 + (year_text[1] - '0'), today_year);
  return Combine(year, *month, *day);
}

}  // namespace kavlor
