#include "log/log_lines.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "text/text.h"

namespace kavlor {

namespace {

constexpr std::string_view kLoggedOn = "logged on";

// The log's lines come from outside: a position taken from a failed search may lie before
// the line or give a negative length. These guards turn such a cut into the empty text, so
// the field stays blank and the scan goes on, while the text primitives keep failing on
// arguments outside their domain.

// LeftPart, or the empty text for a negative count.
std::string_view SafeLeft(std::string_view line, int n) {
  return n < 0 ? std::string_view{} : LeftPart(line, n);
}

// MidPart, or the empty text for a start before the line or a negative length.
std::string_view SafeMid(std::string_view line, int start, int n) {
  return start < 1 || n < 0 ? std::string_view{} : MidPart(line, start, n);
}

// Find, starting at the first character when start lies before it.
int SafeFind(std::string_view line, std::string_view pattern, int start) {
  return Find(line, pattern, start < 1 ? 1 : start);
}

// True when text is digits only.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A speed of six digits or more in thousands ("115200" is "115K"), or in millions where the
// thousands do not fit the field, so that the field never shows a cut, wrong number.
std::string ShortSpeed(std::string_view digits, std::size_t width) {
  std::string thousands = std::string(digits.substr(0, digits.size() - 3)) + "K";
  if (thousands.size() <= width || digits.size() <= 6) return thousands;
  return std::string(digits.substr(0, digits.size() - 6)) + "M";
}

// Stores the speed text right-justified in its field, or its first five characters; a speed
// of six digits or more is shown in thousands.
void SetSpeed(FixedText<5>& field, std::string_view speed) {
  std::string short_speed;
  if (speed.size() > field.bytes.size() && AllDigits(speed)) {
    short_speed = ShortSpeed(speed, field.bytes.size());
    speed = short_speed;
  }
  if (speed.size() >= field.bytes.size()) {
    SetFixed(field, speed);
    return;
  }
  std::size_t blanks = field.bytes.size() - speed.size();
  for (std::size_t i = 0; i < blanks; ++i) field.bytes[i] = ' ';
  for (std::size_t i = 0; i < speed.size(); ++i) field.bytes[blanks + i] = speed[i];
}

// Reads the date and the log-on time; gives the position of the time's ":", from which the
// fields after it are found.
int ReadDateAndTime(std::string_view line, FixedText<8>& date, FixedText<5>& on_time) {
  int p = Find(line, kLoggedOn);
  int d = SafeFind(line, "/", p);
  SetFixed(date, SafeMid(line, d - 2, 8));
  int t = SafeFind(line, ":", d);
  SetFixed(on_time, SafeMid(line, t - 2, 5));
  return t;
}

}  // namespace

void ReadLogOnName(std::string_view line, SessionRecord& session) {
  SetFixed(session.Name, SafeLeft(line, Find(line, kLoggedOn) - 2));
}

void ReadLogOnDate(std::string_view line, FixedText<8>& date, FixedText<5>& on_time) {
  ReadDateAndTime(line, date, on_time);
}

void ReadLogOnFields(std::string_view line, SessionRecord& session) {
  int t = ReadDateAndTime(line, session.Date, session.OnTime);
  int a = SafeFind(line, "at", t);
  int b = SafeFind(line, "baud", t);
  std::string_view speed = TrimBlanks(SafeMid(line, a + 3, b - a - 4));
  SetSpeed(session.Speed, speed);
  session.SpeedSuffixE = !speed.empty() && speed.back() == 'E' ? kTrue : kFalse;
  int n = SafeFind(line, "Node ", t);
  SetFixed(session.Node, SafeMid(line, n + 5, 1));
}

void ReadLogOnLine(std::string_view line, SessionRecord& session) {
  ReadLogOnName(line, session);
  ReadLogOnFields(line, session);

  session.Graphics = BlankField<3>();
  session.OffTime = BlankField<5>();
  session.MsgCount = 0;
  session.DownloadCount = 0;
  session.UploadCount = 0;
  session.DoorCount = 0;
  session.BadPasswordCount = 0;
  session.Reserved = 0;
  session.ReadBulletin = kFalse;
  session.ReadNewsletter = kFalse;
  session.ChatRequested = kFalse;
  session.ChatStarted = kFalse;
  session.CarrierLost = kFalse;
  session.NewUser = kFalse;
  session.MailDoor = kFalse;
  session.KeyboardTimeout = kFalse;
  session.Callback = kFalse;
  session.Questionnaire = kFalse;
  session.CdRom = kFalse;
}

void ReadLogOffLine(std::string_view line, SessionRecord& session) {
  int c = Find(line, ":");
  SetFixed(session.OffTime, SafeMid(line, c - 2, 5));
}

}  // namespace kavlor
