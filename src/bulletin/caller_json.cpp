/*
 * Turns the caller lists, the board title, the run time and optional statistics into one indented
 * JSON document. Each named entry becomes an object that holds the log's own texts, made fit to
 * show, next to values worked out from them: ISO dates and times, a node number and a speed in
 * bits per second. Parsing is strict, and a field that cannot be read becomes null while the rest
 * of the call is still written. The year of the run decides the century of the log's two-digit
 * years. Keys appear in the order in which they are assigned, because the JSON type keeps
 * insertion order.
 */
#include "bulletin/caller_json.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bulletin/stats_json.h"
#include "console/console_cp437.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace kavlor {

namespace {

using Json = nlohmann::ordered_json;

// Code page 437 bytes as UTF-8, so any byte of a log name stays valid JSON text.
std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Both characters must already be known to exist and to be digits, which LogDay and LogMinutes
// check first.
int TwoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// A date of the calendar as the JSON writes it.
struct Day {
  // The full year, such as 1995, as LogYear works it out.
  int year;
  int month;
  int day;
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The log's MM/DD/YY, or none when it is malformed or no day of the calendar.
std::optional<Day> LogDay(std::string_view log_date, int today_year) {
  // The length is tested first, so the fixed positions read below exist.
  if (log_date.size() != 8 || log_date[2] != '/' || log_date[5] != '/') return std::nullopt;
  for (std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(log_date[at])) return std::nullopt;
  }
  // The year is settled before the day is checked, because 02/29 exists only in a leap year.
  Day day{LogYear(TwoDigits(log_date, 6), today_year), TwoDigits(log_date, 0),
          TwoDigits(log_date, 3)};
  // The month's range stands before DaysInMonth, which must not be called with month 0 or 13.
  if (day.month < 1 || day.month > 12 || day.day < 1 ||
      day.day > DaysInMonth(day.year, day.month)) {
    return std::nullopt;
  }
  return day;
}

// Carries into month and year: 1995-12-31 becomes 1996-01-01.
Day NextDay(Day day) {
  if (++day.day <= DaysInMonth(day.year, day.month)) return day;
  day.day = 1;
  if (++day.month <= 12) return day;
  day.month = 1;
  ++day.year;
  return day;
}

// The minutes after midnight of a log time HH:MM, or none when it is no time of day.
std::optional<int> LogMinutes(std::string_view log_time) {
  if (log_time.size() != 5 || log_time[2] != ':') return std::nullopt;
  for (std::size_t at : {0, 1, 3, 4}) {
    if (!IsDigit(log_time[at])) return std::nullopt;
  }
  int hour = TwoDigits(log_time, 0);
  int minute = TwoDigits(log_time, 3);
  // 24:00 is refused, while 21:05 gives 21 * 60 + 5 = 1265.
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

std::string DayText(const Day& day) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

// A text field of the log as the bulletins show it, or null when it is blank.
Json TextOrNull(std::string_view field) {
  std::string shown = ShownLogText(field);
  std::string_view text = TrimBlanks(shown);
  // The test comes after trimming, so a field of nothing but blanks is null and not an empty
  // string.
  if (text.empty()) return nullptr;
  return Utf8(text);
}

template <typename T>
Json ValueOrNull(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

// The line rates of modems and serial ports that a speed in thousands may stand for, as the
// bulletin shortens them ("115K", "57.6K").
constexpr long long kLineRates[] = {
    1200,  2400,  4800,  7200,   9600,   12000,  14400,  16800,  19200,
    21600, 24000, 26400, 28800,  31200,  33600,  38400,  48000,  56000,
    57600, 64000, 76800, 115200, 128000, 230400, 460800, 921600, 1843200,
};

Json CallJson(const SessionRecord& s, int today_year) {
  std::optional<int> on = LogMinutes(s.OnTime.view());
  std::optional<int> off = LogMinutes(s.OffTime.view());
  // The log has one date for both times, so a log-off earlier than the log-on is taken as the next
  // day: 23:50 to 00:10 ends a day later. Equal times stay on the same day, and an unreadable time
  // leaves this false.
  bool over_midnight = on && off && *off < *on;
  std::optional<long long> node;
  // A node that is not a digit stays null; one digit is read, so the number is 0 to 9.
  if (IsDigit(s.Node.view()[0])) node = s.Node.view()[0] - '0';

  Json call;
  call["name"] = TextOrNull(s.Name.view());
  call["date"] = ValueOrNull(IsoDate(s.Date.view(), today_year));
  call["on"] = TextOrNull(s.OnTime.view());
  call["off"] = TextOrNull(s.OffTime.view());
  call["start"] = ValueOrNull(IsoCallTime(s.Date.view(), s.OnTime.view(), today_year, false));
  call["end"] =
      ValueOrNull(IsoCallTime(s.Date.view(), s.OffTime.view(), today_year, over_midnight));
  call["node"] = ValueOrNull(node);
  // The padding has to go first, because a blank inside the text would make the speed unreadable:
  // " 2400" becomes 2400.
  call["speed"] = ValueOrNull(SpeedBitsPerSecond(TrimBlanks(ShownLogText(s.Speed.view()))));
  call["speed_text"] = TextOrNull(s.Speed.view());
  call["graphics"] = TextOrNull(s.Graphics.view());
  call["counters"] = {
      {"messages", s.MsgCount}, {"downloads", s.DownloadCount},        {"uploads", s.UploadCount},
      {"doors", s.DoorCount},   {"bad_passwords", s.BadPasswordCount},
  };
  auto set = [](Flag flag) { return flag != kFalse; };
  call["flags"] = {
      {"new_user", set(s.NewUser)},
      {"read_bulletin", set(s.ReadBulletin)},
      {"read_newsletter", set(s.ReadNewsletter)},
      {"chat_requested", set(s.ChatRequested)},
      {"chat_started", set(s.ChatStarted)},
      {"carrier_lost", set(s.CarrierLost)},
      {"mail_door", set(s.MailDoor)},
      {"keyboard_timeout", set(s.KeyboardTimeout)},
      {"callback", set(s.Callback)},
      {"questionnaire", set(s.Questionnaire)},
      {"cd_rom", set(s.CdRom)},
      {"speed_suffix_e", set(s.SpeedSuffixE)},
  };
  return call;
}

Json ListJson(const std::vector<SessionRecord>& list, int today_year) {
  // An explicit array, so a list without named entries is written as [] and not as null.
  Json calls = Json::array();
  for (const SessionRecord& entry : list) {
    // Entries without a name are left out here, so the array can be shorter than the list.
    if (TrimBlanks(entry.Name.view()).empty()) continue;
    calls.push_back(CallJson(entry, today_year));
  }
  return calls;
}

}  // namespace

// Picks the one year with these last two digits from 49 years before the run to 50 after it. In
// 1995 the window is 1946 to 2045, so 95 gives 1995, 46 gives 1946 and 45 gives 2045. Adding 100
// before the second remainder is needed because the first is negative when the dividend is.
int LogYear(int two_digit_year, int today_year) {
  int earliest = today_year - 49;
  return earliest + (((two_digit_year - earliest) % 100) + 100) % 100;
}

std::optional<std::string> IsoDate(std::string_view log_date, int today_year) {
  std::optional<Day> day = LogDay(log_date, today_year);
  if (!day) return std::nullopt;
  return DayText(*day);
}

// Needs both a valid date and a valid time. The result has no UTC offset, as the log gives none,
// and its seconds are 00.
std::optional<std::string> IsoCallTime(std::string_view log_date, std::string_view log_time,
                                       int today_year, bool next_day) {
  std::optional<Day> day = LogDay(log_date, today_year);
  std::optional<int> minutes = LogMinutes(log_time);
  if (!day || !minutes) return std::nullopt;
  char time[32];
  std::snprintf(time, sizeof time, "T%02d:%02d:00", *minutes / 60, *minutes % 60);
  return DayText(next_day ? NextDay(*day) : *day) + time;
}

// Reads a plain number or one shortened with K or M. "57.6K" gives shown 576 and scale 10, which
// matches 57600 * 10 / 1000, so the result is 57600; "115K" matches 115200, whose last digits were
// cut.
std::optional<long long> SpeedBitsPerSecond(std::string_view speed_text) {
  std::string_view text = speed_text;
  // An "E" after the number marks an error-correcting connection, not a unit.
  if (!text.empty() && (text.back() == 'E' || text.back() == 'e')) text.remove_suffix(1);
  long long unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1000;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1000000;
  if (unit != 1) text.remove_suffix(1);
  // The number shown, as digits without their point, and how many of them follow it.
  long long shown = 0;
  long long fraction_scale = 1;
  bool point = false;
  std::size_t digits = 0;
  for (char c : text) {
    // A point needs a unit and may appear once, so "14.4" alone is refused.
    if (c == '.' && !point && unit != 1) {
      point = true;
    } else if (IsDigit(c) && digits < 9) {
      shown = shown * 10 + (c - '0');
      if (point) fraction_scale *= 10;
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // More decimals than the unit has zeros would mean parts of a bit, so "1.2345K" is refused. This
  // also keeps the division in the last line exact.
  if (digits == 0 || fraction_scale > unit) return std::nullopt;
  if (unit == 1) return shown;
  // Only thousands are shortened rates: the bulletin shows millions only past eight digits.
  for (long long rate : kLineRates) {
    if (unit == 1000 && rate * fraction_scale / unit == shown) return rate;
  }
  // A rate not in the list is simply scaled: "1.5M" is 15 * 100000 = 1500000.
  return shown * (unit / fraction_scale);
}

std::string IsoDateTime(const RunTime& time) {
  // The sign is written separately, so the parts must come from the absolute value: -330 minutes
  // gives -05:30.
  int offset = std::abs(time.utc_offset_minutes);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.date.year,
                time.date.month, time.date.day, time.hour, time.minute, time.second,
                time.utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string CallerListsJson(const CallerLists& lists, std::string_view title_text,
                            const RunTime& time, const BoardFigures* stats) {
  Json document;
  document["version"] = kCallerJsonVersion;
  document["title"] = Utf8(title_text);
  document["generated"] = IsoDateTime(time);
  document["callers"] = ListJson(lists.CallerList, time.date.year);
  document["new_users"] = ListJson(lists.NewUserList, time.date.year);
  // Without statistics the key is absent, not null.
  if (stats != nullptr) document["stats"] = StatsJson(*stats);
  return document.dump(2) + "\n";
}

}  // namespace kavlor
