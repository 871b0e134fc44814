/*
 * Checks the figures of a board's log mainly by working them out twice. A table of made-up calls
 * is written out as log text and sent through the scanner into BoardStats, while a second
 * reckoning reads the same table directly; the two results are then compared figure by figure. The
 * dates come from a small calendar that steps one day at a time, so a slip in the library's
 * calendar arithmetic would not be repeated here. Other tests hand sessions or ready figures
 * straight to the code, to reach the bound on callers, odd log-on lines and the wording of the
 * findings. Today is a fixed date in each test, so the clock has no part in the results.
 */
#include "log/board_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "doubles/counting_spinner.h"
#include "log/log_lines.h"
#include "log/log_scanner.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

using testing::CountingSpinner;

// The test's own calendar: a date stepped one day at a time, leap years by the Gregorian rule.
bool IsLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month must be 1 to 12, as it indexes the table less one; Step brings a month of 0 or 13 back
// into range before it asks.
int MonthLength(int year, int month) {
  static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kLengths[month - 1];
}

// Positive days go back in time and negative ones forward, the same sense as days_ago: 01/03/1995
// with 3 gives 12/31/1994, and 06/15/1994 with -40 gives 07/25/1994.
CalendarDate Step(CalendarDate date, int days) {
  for (; days > 0; --days) {
    if (--date.day == 0) {
      if (--date.month == 0) {
        date.month = 12;
        --date.year;
      }
      // The month and year have already moved back, so this is the last day of the month before:
      // from 03/01/2000 it gives 29.
      date.day = MonthLength(date.year, date.month);
    }
  }
  for (; days < 0; ++days) {
    // Compares with the length of the month being left, so this has to come before the month moves
    // on.
    if (++date.day > MonthLength(date.year, date.month)) {
      date.day = 1;
      if (++date.month == 13) {
        date.month = 1;
        ++date.year;
      }
    }
  }
  return date;
}

// The date days_ago days before today as the log writes it, MM/DD/YY.
std::string LogDate(const CalendarDate& today, int days_ago) {
  CalendarDate d = Step(today, days_ago);
  char text[16];
  // Only two digits of the year survive, so 2000 and 2100 both come out as 00 and the reader has
  // to find the century from today's year.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  return text;
}

// One session of a board's log.
struct Call {
  std::string name;
  // Negative for a session dated after today.
  int days_ago = 0;
  std::string time = "21:05";
  int messages = 0;
  int uploads = 0;
  int downloads = 0;
  int doors = 0;
  bool new_user = false;
  bool graphics = true;  // a graphics-mode line, without which the session is not listed
  // Any number above 0 also gets the session listed, even without the graphics line.
  int bad_passwords = 0;
  std::string date = {};   // a date text that is no date, in place of days_ago
  bool long_line = false;  // a "logged on" line longer than the rings keep
};

// The log of the calls, in their order.
std::string LogOf(const CalendarDate& today, const std::vector<Call>& calls) {
  std::string log;
  auto line = [&](const std::string& text) { log += text + "\r\n"; };
  for (const Call& c : calls) {
    // The date text goes in as it stands. One of eight characters, such as "6/15/94 ", keeps the
    // time in its usual column.
    std::string date = c.date.empty() ? LogDate(today, c.days_ago) : c.date;
    line(std::string(40, '*'));
    line(c.name + " logged on at " + date + " " + c.time + " at 2400 baud on Node 1" +
         (c.long_line ? " " + std::string(600, '.') : ""));
    if (c.graphics) line(c.name + " selected ANSI graphics mode");
    if (c.new_user) line("NEW USER");
    for (int i = 0; i < c.bad_passwords; ++i) line("Incorrect password");
    for (int i = 0; i < c.messages; ++i) line("Entered message to ALL");
    for (int i = 0; i < c.uploads; ++i) line("Uploaded GAME.ZIP");
    for (int i = 0; i < c.downloads; ++i) line("Downloaded file DOC.ZIP");
    for (int i = 0; i < c.doors; ++i) line("Executed door: TRADEWARS");
    line(c.name + " logged off at 21:47");
  }
  return log;
}

// The figures worked out from the table itself: the days are the calls' own days_ago.
BoardFigures Expected(const CalendarDate& today, const std::vector<Call>& calls,
                      const std::vector<std::string>& skipped) {
  BoardFigures want;
  want.today = today;
  struct Tally {
    std::string name;
    std::uint64_t calls = 0, uploads = 0, downloads = 0, messages = 0, doors = 0, last = 0;
  };
  // Keyed like the tallies of BoardStats, by the name in capitals without the blanks around it.
  // This map has no bound, so the two agree only while a table holds no more than
  // kStatsMostCallers callers.
  std::map<std::string, Tally> tallies;
  std::uint64_t order = 0;
  for (const Call& c : calls) {
    std::string key = c.name;
    std::transform(key.begin(), key.end(), key.begin(), ::toupper);
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    // The skipped names are compared as given, so a table must write them in capitals and without
    // outer blanks. Blanks inside a name do count: "SYS  OP" with two of them is not "SYS OP".
    const bool listed = (c.graphics || c.bad_passwords > 0) &&
                        std::find(skipped.begin(), skipped.end(), key) == skipped.end();
    if (!listed) continue;
    // Has to come before days_ago is looked at: a call with a date text usually leaves days_ago at
    // 0 and would otherwise count as a call of today.
    if (!c.date.empty()) {
      ++want.unreadable_dates;
      continue;
    }
    // Also keeps a negative number from becoming a huge index into the days below.
    if (c.days_ago < 0) {
      ++want.after_today;
      continue;
    }
    // The limits of 60 and 30 days and the five top callers are written out here, so a change to
    // the library's constants shows up as a failure until this reckoning follows.
    if (c.days_ago >= 60) continue;
    PeriodFigures& day = want.days[static_cast<std::size_t>(c.days_ago)];
    ++day.calls;
    day.new_users += c.new_user;
    day.messages += c.messages;
    day.uploads += c.uploads;
    day.downloads += c.downloads;
    day.doors += c.doors;
    // Days 30 to 59 count in the day figures only, not in the hours or the tallies.
    if (c.days_ago >= 30) continue;
    ++want.calls_per_hour[static_cast<std::size_t>(std::stoi(c.time.substr(0, 2)))];
    Tally& t = tallies[key];
    // Overwritten at each call, so the spelling of the latest one is shown. The name must hold
    // something besides blanks, or substr would throw.
    t.name = c.name.substr(c.name.find_first_not_of(' '));
    t.name.erase(t.name.find_last_not_of(' ') + 1);
    ++t.calls;
    t.uploads += c.uploads;
    t.downloads += c.downloads;
    t.messages += c.messages;
    t.doors += c.doors;
    // Counts places in the log, not dates: a call further down is the later one even when its date
    // is older. No two callers share a number, so it settles every tie.
    t.last = ++order;
  }
  auto best = [&](std::uint64_t Tally::*count) {
    std::vector<const Tally*> order_of;
    for (const auto& [key, t] : tallies) order_of.push_back(&t);
    std::sort(order_of.begin(), order_of.end(), [&](const Tally* a, const Tally* b) {
      // Pairs compare by the count first and by last only when the counts are equal; the greater
      // pair goes first.
      return std::make_pair(a->*count, a->last) > std::make_pair(b->*count, b->last);
    });
    return order_of;
  };
  for (const Tally* t : best(&Tally::calls)) {
    if (want.top_callers.size() < 5) want.top_callers.push_back({t->name, t->calls});
  }
  auto top = [&](std::uint64_t Tally::*count) -> std::optional<TopCaller> {
    std::vector<const Tally*> ranked = best(count);
    // A best count of 0 means that nobody did this at all, so there is no top caller to name.
    if (ranked.empty() || ranked.front()->*count == 0) return std::nullopt;
    return TopCaller{ranked.front()->name, ranked.front()->*count};
  };
  want.top_uploads = top(&Tally::uploads);
  want.top_downloads = top(&Tally::downloads);
  want.top_messages = top(&Tally::messages);
  want.top_doors = top(&Tally::doors);
  return want;
}

// The figures of a scan of the calls' log through the caller lists.
BoardFigures Scanned(const CalendarDate& today, const std::vector<Call>& calls,
                     const std::vector<std::string>& skipped) {
  Settings settings;
  // The skip list has to be filled before MakeCallerLists is given the settings.
  for (std::size_t i = 0; i < skipped.size(); ++i) settings.SkipList[i] = skipped[i];
  CallerLists lists = MakeCallerLists(settings);
  BoardStats stats(today);
  MemorySource source(LogOf(today, calls));
  LineReader reader(source);
  // The scanner gets the address of stats, which therefore has to live until the scan is over; the
  // figures are taken only after that.
  LogScanner scanner(settings, lists, &stats);
  CountingSpinner spinner;
  ScanLines(reader, scanner, spinner, nullptr);
  return stats.Figures();
}

// Turns a missing caller into text too, so that a failed comparison prints both sides readably.
// "none" carries no count and so cannot equal a real entry.
std::string Shown(const std::optional<TopCaller>& top) {
  return top ? top->name + " " + std::to_string(top->count) : "none";
}

// name is the case's label and goes into the messages, since many cases share these checks.
// untallied_sessions is not compared, because Expected does not work it out.
void ExpectSameFigures(const BoardFigures& got, const BoardFigures& want, const char* name) {
  for (std::size_t age = 0; age < want.days.size(); ++age) {
    const PeriodFigures& g = got.days[age];
    const PeriodFigures& w = want.days[age];
    EXPECT_EQ(g.calls, w.calls) << name << ": calls " << age << " days ago";
    EXPECT_EQ(g.new_users, w.new_users) << name << ": new users " << age << " days ago";
    EXPECT_EQ(g.messages, w.messages) << name << ": messages " << age << " days ago";
    EXPECT_EQ(g.uploads, w.uploads) << name << ": uploads " << age << " days ago";
    EXPECT_EQ(g.downloads, w.downloads) << name << ": downloads " << age << " days ago";
    EXPECT_EQ(g.doors, w.doors) << name << ": doors " << age << " days ago";
  }
  for (std::size_t hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(got.calls_per_hour[hour], want.calls_per_hour[hour]) << name << ": hour " << hour;
  }
  // An assertion, since the loop below indexes got by the size of want; a mismatch leaves this
  // function, and the next case still runs.
  ASSERT_EQ(got.top_callers.size(), want.top_callers.size()) << name;
  for (std::size_t i = 0; i < want.top_callers.size(); ++i) {
    EXPECT_EQ(got.top_callers[i], want.top_callers[i])
        << name << ": top caller " << i + 1 << " is " << got.top_callers[i].name;
  }
  EXPECT_EQ(Shown(got.top_uploads), Shown(want.top_uploads)) << name << ": uploads";
  EXPECT_EQ(Shown(got.top_downloads), Shown(want.top_downloads)) << name << ": downloads";
  EXPECT_EQ(Shown(got.top_messages), Shown(want.top_messages)) << name << ": messages";
  EXPECT_EQ(Shown(got.top_doors), Shown(want.top_doors)) << name << ": doors";
  EXPECT_EQ(got.unreadable_dates, want.unreadable_dates) << name;
  EXPECT_EQ(got.after_today, want.after_today) << name;
}

// Sessions on the given days before today, one for each.
std::vector<Call> OnDays(std::initializer_list<int> days, const std::string& name = "PAT") {
  std::vector<Call> calls;
  for (int d : days) calls.push_back({.name = name, .days_ago = d});
  return calls;
}

TEST(BoardStatsTest, CountsWhatTheTableOfSessionsHolds) {
  std::vector<Call> one_caller_500_times;
  for (int i = 0; i < 500; ++i) {
    // i % 45 runs through days 0 to 44 again and again, so the dates keep changing from one
    // session to the next. 500 is 11 times 45 and 5 over: days 0 to 4 get 12 calls and the others
    // 11. Days 30 to 44 fall outside the caller tallies.
    one_caller_500_times.push_back({.name = "SAM SAMPLE",
                                    .days_ago = i % 45,
                                    .time = (i % 2 ? "00:00" : "23:59"),
                                    .messages = i % 3,
                                    .uploads = i % 2,
                                    .doors = 1});
  }
  // The only downloads of the table, so this caller leads that list with 2 although SAM SAMPLE has
  // hundreds of calls.
  one_caller_500_times.push_back({.name = "BO DIAZ", .days_ago = 3, .downloads = 2});

  // Each case aims at an edge. In the ties, FIRST calls again at the end and so wins every equal
  // count; by calls it leads with 2, then come SIXTH, FIFTH, FOURTH and THIRD, and SECOND drops
  // out as the sixth. 2100 is no leap year, so the day before 03/01/2100 is 02/28.
  const struct {
    const char* name;
    CalendarDate today;
    std::vector<Call> calls;
    std::vector<std::string> skipped = {};
  } cases[] = {
      {"an empty board", {6, 15, 1994}, {}},
      {"period edges: days 0, 1, 6 and 7, 13 and 14, 29 and 30, 59 and 60",
       {6, 15, 1994},
       OnDays({0, 1, 6, 7, 13, 14, 29, 30, 31, 59, 60, 61, 400})},
      {"midnight: the first and last minute of today and yesterday",
       {6, 15, 1994},
       {{.name = "A", .days_ago = 0, .time = "00:00"},
        {.name = "A", .days_ago = 0, .time = "23:59"},
        {.name = "B", .days_ago = 1, .time = "00:00"},
        {.name = "B", .days_ago = 1, .time = "23:59"}}},
      {"the turn of a year", {1, 3, 1995}, OnDays({0, 1, 2, 3, 4, 10, 40})},
      {"the turn of the century under the two-digit years",
       {1, 2, 2000},
       OnDays({0, 1, 2, 5, 33, 59})},
      {"a leap day and the century's leap year", {3, 1, 2000}, OnDays({0, 1, 2, 29, 30})},
      {"a year without a leap day", {3, 1, 2100}, OnDays({0, 1, 2, 29, 30})},
      {"sessions the lists do not take",
       {6, 15, 1994},
       {{.name = "NO MODE", .graphics = false},
        {.name = "WRONG PASSWORD", .graphics = false, .bad_passwords = 1},
        {.name = " Sys Op ", .uploads = 9},
        {.name = "SYS  OP", .uploads = 1}},
       {"SYS OP"}},
      {"sessions dated after today",
       {6, 15, 1994},
       {{.name = "LATE", .days_ago = -1}, {.name = "LATER", .days_ago = -40}, {.name = "NOW"}}},
      {"dates that cannot be read",
       {6, 15, 1994},
       {{.name = "A", .date = "02/30/94"},
        {.name = "B", .date = "13/01/94"},
        {.name = "C", .date = "6/15/94 "},
        {.name = "D"}}},
      {"ties go to the caller who called last",
       {6, 15, 1994},
       {{.name = "FIRST", .days_ago = 2, .messages = 2, .uploads = 1, .downloads = 1, .doors = 1},
        {.name = "SECOND", .days_ago = 5, .messages = 2, .uploads = 1, .downloads = 1, .doors = 1},
        {.name = "THIRD", .days_ago = 1},
        {.name = "FOURTH", .days_ago = 1},
        {.name = "FIFTH", .days_ago = 1},
        {.name = "SIXTH", .days_ago = 1},
        {.name = "FIRST", .days_ago = 0}}},
      {"names compared without case or blanks around them, shown as last written",
       {6, 15, 1994},
       {{.name = "pat example", .uploads = 1},
        {.name = "PAT EXAMPLE ", .uploads = 1},
        {.name = "Pat Example", .uploads = 1}}},
      {"a \"logged on\" line too long for the rings",
       {6, 15, 1994},
       {{.name = "LONG", .days_ago = 3, .time = "07:30", .long_line = true},
        {.name = "SHORT", .days_ago = 3}}},
      {"one caller who calls 500 times", {6, 15, 1994}, one_caller_500_times},
  };
  for (const auto& c : cases) {
    ExpectSameFigures(Scanned(c.today, c.calls, c.skipped), Expected(c.today, c.calls, c.skipped),
                      c.name);
  }
}

// The date and hour of a "logged on" line count as the caller list reads them, however the
// line is laid out.
TEST(BoardStatsTest, ReadsTheDateOfAnyLogOnLineAsTheCallerListDoes) {
  // Some lines fit the quick reading in ReadDate and others must fall back to the plain one, for a
  // second blank, a one-digit month or hour, or a colon inside the date. "PAT logged on at
  // 06/14/94 21:05" has 31 characters, exactly the least the quick way accepts. The names of 8,
  // 16, 24 and 25 characters end at different places in the eight-byte steps of NameLength.
  static const char* const lines[] = {
      "PAT EXAMPLE logged on at 06/14/94 21:05 at 2400 baud on Node 1",
      "PAT EXAMPLE  logged on at 06/14/94 21:05 at 2400 baud on Node 1",
      "A NAME OF MORE THAN TWENTY-FIVE BYTES logged on at 06/13/94 07:05 at 2400 baud",
      "LOGGED logged on at 06/14/94 logged on at 06/12/94 08:00",
      "PAT logged on at 6/14/94 21:05 at 2400 baud",
      "PAT logged on at 06/14/94 9:05 at 2400 baud",
      "PAT logged on at 06/14/94 21:05",
      "PAT logged on at 06/14/94",
      "PAT logged on 06/14/94 at 10:15",
      "PAT logged on at 06/1:/94 22:00",
      "A/B logged on at 06/11/94 11:11 at 2400 baud",
      "PAT logged on at  06/14/94 12:00",
      "PAT logged on at /6/14/94 12:00",
      "EIGHT CH logged on at 06/14/94 03:00",
      "SIXTEEN CHARS XY logged on at 06/14/94 04:00",
      "TWENTY-FOUR CHARACTERS X logged on at 06/14/94 05:00",
      "TWENTY-FIVE CHARACTERS XY logged on at 06/14/94 06:00",
  };
  const CalendarDate today{6, 15, 1994};
  for (const char* line : lines) {
    SessionRecord listed = BlankSession();
    ReadLogOnName(line, listed);
    SessionRecord read = listed;
    ReadLogOnFields(line, read);
    BoardStats from_line(today);
    BoardStats from_fields(today);
    // The first count reads date and time from the line itself; the second gets an empty line and
    // so takes the fields that ReadLogOnFields filled in. Equal figures mean that both readings
    // agree.
    from_line.Count(listed, line);
    from_fields.Count(read, "");
    BoardFigures got = from_line.Figures();
    BoardFigures want = from_fields.Figures();
    for (std::size_t age = 0; age < want.days.size(); ++age) {
      EXPECT_EQ(got.days[age].calls, want.days[age].calls) << line << ": " << age << " days ago";
    }
    EXPECT_EQ(got.calls_per_hour, want.calls_per_hour) << line;
    EXPECT_EQ(got.unreadable_dates, want.unreadable_dates) << line;
  }
}

// The oracle above follows the same tie rule; here the winners are named outright.
TEST(BoardStatsTest, TopListsNameTheExpectedCallers) {
  const CalendarDate today{6, 15, 1994};
  // ANN and ann are one caller, with 2 calls, 3 uploads and 1 download, shown in the later
  // spelling. DEE and BO have one call each, and DEE comes first for having called later.
  std::vector<Call> calls = {
      {.name = "ANN", .uploads = 3},   {.name = "BO", .uploads = 3, .doors = 1},
      {.name = "ann", .downloads = 1}, {.name = "CY", .days_ago = 31, .uploads = 9},
      {.name = "DEE", .messages = 4},  {.name = "EVE", .days_ago = -2, .messages = 9},
  };
  BoardFigures got = Scanned(today, calls, {});
  ASSERT_EQ(got.top_callers.size(), 3u) << "CY called 31 days ago, EVE after today";
  EXPECT_EQ(got.top_callers[0], (TopCaller{"ann", 2}));
  EXPECT_EQ(got.top_callers[1], (TopCaller{"DEE", 1}));
  EXPECT_EQ(got.top_callers[2], (TopCaller{"BO", 1}));
  EXPECT_EQ(Shown(got.top_uploads), "ann 3") << "a tie of 3 goes to ann, who called after BO";
  EXPECT_EQ(Shown(got.top_downloads), "ann 1");
  EXPECT_EQ(Shown(got.top_messages), "DEE 4") << "EVE's session lies after today";
  EXPECT_EQ(Shown(got.top_doors), "BO 1");
  // Days 0 to 29 hold the 3 uploads of ANN and the 3 of BO; the 9 of CY, 31 days ago, fall in the
  // period from 30 to 59.
  EXPECT_EQ(FiguresOf(got, kStatsPeriods[4]).uploads, 6u) << "CY called 31 days ago";
  EXPECT_EQ(FiguresOf(got, kStatsPeriods[5]).uploads, 9u);
}

TEST(BoardStatsTest, CallersPastTheBoundCountOnlyInTheTotals) {
  const CalendarDate today{6, 15, 1994};
  BoardStats stats(today);
  SessionRecord session = BlankSession();
  SetFixed(session.Date, "06/15/94");
  SetFixed(session.OnTime, "12:00");
  // Two names more than the table of callers takes: the last two find it full and are counted as
  // untallied.
  for (std::size_t i = 0; i < kStatsMostCallers + 2; ++i) {
    SetFixed(session.Name, "CALLER " + std::to_string(i));
    stats.Count(session, "");
  }
  // A caller already in the full table is still tallied, so this second call makes CALLER 0 the
  // only one with 2.
  SetFixed(session.Name, "CALLER 0");
  stats.Count(session, "");
  BoardFigures got = stats.Figures();
  EXPECT_EQ(got.days[0].calls, kStatsMostCallers + 3);
  EXPECT_EQ(got.untallied_sessions, 2u);
  ASSERT_FALSE(got.top_callers.empty());
  EXPECT_EQ(got.top_callers[0], (TopCaller{"CALLER 0", 2}));
  Findings findings = StatsFindings(got);
  // Every date was readable and none lay after today, so only the warning about the bound is left.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].text.find("More than 100000 callers"), std::string::npos)
      << findings[0].text;
}

// One count is 1 and the other 3, which tries both the singular and the plural wording. The
// unreadable dates are reported before the sessions after today, and a count of 0 gives no
// finding.
TEST(BoardStatsTest, FindingsSayHowManySessionsWereLeftOut) {
  BoardFigures figures;
  EXPECT_TRUE(StatsFindings(figures).empty());
  figures.unreadable_dates = 1;
  figures.after_today = 3;
  Findings findings = StatsFindings(figures);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].text,
            "1 session has a date that is no date of the calendar (MM/DD/YY); the statistics "
            "leave them out.");
  EXPECT_EQ(findings[1].text, "3 sessions are dated after today; the statistics leave them out.");
}

// Each result is held against both the day-by-day calendar and a date written out by hand, so an
// error in Step would show as well. 1900 has no leap day but 2000 has one; 59 days before 06/15 is
// 15 days to 05/31, 31 to 04/30 and 13 more to 04/17.
TEST(BoardStatsTest, DaysBeforeFollowsTheCalendar) {
  static const struct {
    CalendarDate from;
    int days;
    CalendarDate want;
  } cases[] = {
      {{1, 1, 2000}, 1, {12, 31, 1999}}, {{3, 1, 2000}, 1, {2, 29, 2000}},
      {{3, 1, 1900}, 1, {2, 28, 1900}},  {{6, 15, 1994}, 59, {4, 17, 1994}},
      {{6, 15, 1994}, 0, {6, 15, 1994}},
  };
  for (const auto& c : cases) {
    CalendarDate got = DaysBefore(c.from, c.days);
    CalendarDate want = Step(c.from, c.days);
    // Packs the date into one number, such as 20000229, so a single comparison covers year, month
    // and day.
    EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day,
              want.year * 10000 + want.month * 100 + want.day);
    EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day,
              c.want.year * 10000 + c.want.month * 100 + c.want.day);
  }
}

}  // namespace
}  // namespace kavlor
