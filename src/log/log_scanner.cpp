#include "log/log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>

#include "log/keyword_matcher.h"
#include "text/text.h"

namespace kavlor {

namespace {

constexpr std::string_view kSeparator = "****************************************";
static_assert(kSeparator.size() == 40);

constexpr std::string_view kLoggedOn = "logged on";
constexpr std::string_view kLoggedOff = "logged off";

// Counters are 16-bit; a session with more matching lines keeps the largest value.
constexpr std::int16_t kCounterLimit = 32767;

// How a keyword is looked for in an event line.
enum class Search { kExact, kUpperCased };

// What a matching event line does to the open session.
enum class Effect { kGraphicsMode, kDoor, kCount, kSetFlag };

// One test of an event line: what it looks for, how, and what it changes.
struct Keyword {
  std::string_view text;
  Search search;
  Effect effect;
  std::int16_t SessionRecord::*field;  // the counter or flag; unused by kGraphicsMode
};

// The event keywords in the order they are tried; the first match decides.
constexpr Keyword kKeywords[] = {
    {"graphics mode", Search::kExact, Effect::kGraphicsMode, nullptr},
    {"Executed door:", Search::kExact, Effect::kDoor, &SessionRecord::DoorCount},
    {"Downloaded file", Search::kExact, Effect::kCount, &SessionRecord::DownloadCount},
    {"Uploaded", Search::kExact, Effect::kCount, &SessionRecord::UploadCount},
    {"Entered message", Search::kExact, Effect::kCount, &SessionRecord::MsgCount},
    {"Read Bulletin", Search::kExact, Effect::kSetFlag, &SessionRecord::ReadBulletin},
    {"ewsletter", Search::kExact, Effect::kSetFlag, &SessionRecord::ReadNewsletter},
    {"Requested chat", Search::kExact, Effect::kSetFlag, &SessionRecord::ChatRequested},
    {"Chat started", Search::kExact, Effect::kSetFlag, &SessionRecord::ChatStarted},
    {"Loss of carrier detected!", Search::kExact, Effect::kSetFlag, &SessionRecord::CarrierLost},
    {"NEW USER", Search::kExact, Effect::kSetFlag, &SessionRecord::NewUser},
    {"ORLMAIL", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::MailDoor},
    {"Keyboard input time exceeded", Search::kExact, Effect::kSetFlag,
     &SessionRecord::KeyboardTimeout},
    {"CALLBACK", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::Callback},
    {"Questionnaire", Search::kExact, Effect::kSetFlag, &SessionRecord::Questionnaire},
    {"Incorrect password", Search::kExact, Effect::kCount, &SessionRecord::BadPasswordCount},
    {"CD-ROM", Search::kUpperCased, Effect::kSetFlag, &SessionRecord::CdRom},
};

// What the matcher looks for in every line: the three texts of the state machine, then the
// keywords in table order, so that the lowest keyword bit found is the first keyword to match,
// then the graphics modes, which a "graphics mode" line would otherwise be searched for again.
enum MarkBit : std::size_t { kSeparatorBit, kLoggedOnBit, kLoggedOffBit, kFirstKeywordBit };

constexpr std::size_t kKeywordCount = std::size(kKeywords);

// The graphics modes in the order they are tested, each with the field text it sets.
constexpr std::string_view kGraphicsModes[] = {"ANSI", "ASCII", "RIPScrip"};
constexpr std::string_view kGraphicsFields[] = {"ANS", "ASC", "RIP"};
constexpr std::size_t kFirstGraphicsBit = kFirstKeywordBit + kKeywordCount;
constexpr std::size_t kPatternCount = kFirstGraphicsBit + std::size(kGraphicsModes);
static_assert(kPatternCount <= KeywordMatcher::kMaxPatterns);
static_assert(LineReader::kReadableAfterLine >= KeywordMatcher::kPadding);

// The patterns of the scan, in the order of MarkBit and the keyword table.
std::array<MatchPattern, kPatternCount> ScanPatterns() {
  std::array<MatchPattern, kPatternCount> patterns;
  patterns[kSeparatorBit] = {kSeparator};
  patterns[kLoggedOnBit] = {kLoggedOn};
  patterns[kLoggedOffBit] = {kLoggedOff};
  for (std::size_t k = 0; k < kKeywordCount; ++k) {
    patterns[kFirstKeywordBit + k] = {kKeywords[k].text,
                                      kKeywords[k].search == Search::kUpperCased};
  }
  for (std::size_t g = 0; g < std::size(kGraphicsModes); ++g) {
    patterns[kFirstGraphicsBit + g] = {kGraphicsModes[g]};
  }
  return patterns;
}

// True when the line's marks hold the pattern of bit.
bool Holds(PatternSet marks, std::size_t bit) { return (marks & (PatternSet{1} << bit)) != 0; }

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

// True when pattern occurs anywhere in line, letter case counting.
bool Contains(std::string_view line, std::string_view pattern) { return Find(line, pattern) > 0; }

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

// Adds one to a counter that has not reached its limit.
void CountOne(std::int16_t& counter) {
  if (counter < kCounterLimit) ++counter;
}

// Makes the keyword's change to the open session; marks are the line's patterns.
void Apply(const Keyword& keyword, std::string_view line, PatternSet marks,
           SessionRecord& session) {
  switch (keyword.effect) {
    case Effect::kGraphicsMode:
      // Tested in this order, so RIPScrip outranks ASCII and ASCII outranks ANSI.
      for (std::size_t g = 0; g < std::size(kGraphicsModes); ++g) {
        if (Holds(marks, kFirstGraphicsBit + g)) SetFixed(session.Graphics, kGraphicsFields[g]);
      }
      break;
    case Effect::kDoor:
      // A door named by a drive path (C:\DOORS\GAME.BAT) is the BBS running a batch file.
      if (!Contains(line, ":\\")) CountOne(session.*keyword.field);
      break;
    case Effect::kCount:
      CountOne(session.*keyword.field);
      break;
    case Effect::kSetFlag:
      session.*keyword.field = kTrue;
      break;
  }
}

}  // namespace

const KeywordMatcher& ScanMatcher() {
  static const std::array patterns = ScanPatterns();
  static const KeywordMatcher matcher(patterns);
  return matcher;
}

void ReadLogOnLine(std::string_view line, SessionRecord& session) {
  int p = Find(line, kLoggedOn);
  SetFixed(session.Name, SafeLeft(line, p - 2));
  int d = SafeFind(line, "/", p);
  SetFixed(session.Date, SafeMid(line, d - 2, 8));
  int t = SafeFind(line, ":", d);
  SetFixed(session.OnTime, SafeMid(line, t - 2, 5));
  int a = SafeFind(line, "at", t);
  int b = SafeFind(line, "baud", t);
  std::string_view speed = TrimBlanks(SafeMid(line, a + 3, b - a - 4));
  SetSpeed(session.Speed, speed);
  session.SpeedSuffixE = !speed.empty() && speed.back() == 'E' ? kTrue : kFalse;
  int n = SafeFind(line, "Node ", t);
  SetFixed(session.Node, SafeMid(line, n + 5, 1));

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

LogScanner::LogScanner(const Settings& settings, CallerLists& lists)
    : rings_(settings, lists), current_(BlankSession()), matcher_(ScanMatcher()) {}

void LogScanner::Handle(std::string_view line) {
  ++counts_.lines;
  Handle(line, matcher_.MatchesPadded(line));
}

void LogScanner::HandleBlock(const LineBlock& block) {
  // Lines without a pattern are passed over, but still counted.
  counts_.lines += block.lines;
  marked_.clear();
  matcher_.MarkLines(block, marked_);
  for (const MarkedLine& m : marked_) Handle(block.text.substr(m.begin, m.length), m.marks);
}

void LogScanner::Handle(std::string_view line, PatternSet marks) {
  switch (state_) {
    case ScanState::kBeforeFirstSeparator:
    case ScanState::kSessionCommitted:
      if (Holds(marks, kSeparatorBit)) {
        state_ = ScanState::kWaitingForLogOn;
        ++counts_.separators;
      }
      break;
    case ScanState::kWaitingForLogOn:
      if (Holds(marks, kLoggedOnBit)) {
        ReadLogOnLine(line, current_);
        state_ = ScanState::kSessionOpen;
        ++counts_.log_ons;
      }
      break;
    case ScanState::kSessionOpen:
      if (Holds(marks, kSeparatorBit)) {
        state_ = ScanState::kWaitingForLogOn;
        ++counts_.separators;
      } else if (Holds(marks, kLoggedOffBit)) {
        EndSession(line);
        state_ = ScanState::kSessionCommitted;
      } else {
        CountEvent(marks, line);
      }
      break;
  }
}

void LogScanner::EndSession(std::string_view line) {
  ++counts_.sessions;
  ReadLogOffLine(line, current_);
  rings_.Commit(current_);
}

void LogScanner::CountEvent(PatternSet marks, std::string_view line) {
  const PatternSet keywords = (marks >> kFirstKeywordBit) & ((PatternSet{1} << kKeywordCount) - 1);
  if (keywords == 0) return;
  Apply(kKeywords[static_cast<std::size_t>(std::countr_zero(keywords))], line, marks, current_);
}

void ScanLines(LineReader& reader, const Settings& settings, CallerLists& lists, Spinner& spinner,
               ScanTap* tap) {
  LogScanner scanner(settings, lists);
  ScanLines(reader, scanner, spinner, tap);
}

}  // namespace kavlor
