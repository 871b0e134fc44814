#include "files/clock.h"

namespace kavlor {

namespace {
void AppendDigits(Text& text, int value, int width) {
  Text digits(static_cast<std::size_t>(width), '0');
  // Only the last `width` digits are kept, so the text keeps its length whatever the date.
  unsigned rest = static_cast<unsigned>(value < 0 ? -value : value);
  for (int i = width - 1; i >= 0; --i, rest /= 10)
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
  text += digits;
}
}  // namespace

Text TodayText(const CalendarDate& date) {
  Text text;
  AppendDigits(text, date.month, 2);
  text += '-';
  AppendDigits(text, date.day, 2);
  text += '-';
  AppendDigits(text, date.year, 4);
  return text;
}

}  // namespace kavlor
