/*
 * Checks how finished sessions enter the caller lists: what a blank entry holds, how long the
 * lists are, which sessions are turned away, and in what order the rest pile up. The table tests
 * turn each case into a Settings, build blank lists from it, commit sessions derived from one
 * complete record and compare the entries with the expected ones. The last test has no expected
 * values of its own: it sends the same random sessions through CommitSession and CallerRings and
 * demands equal lists, so it relies on the table tests to pin down what CommitSession does.
 */
#include "log/caller_lists.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "doubles/session_builder.h"
#include "doubles/session_printing.h"
#include "log/log_lines.h"

namespace kavlor {
namespace {

using testing::Describe;
using testing::ExpectSameLists;

// A complete session that CommitSession lists unless a case changes it.
SessionRecord Listable(std::string_view name) {
  // The cases below spoil one or two of these fields at a time, so the defaults must pass every
  // test for listing. With the graphics mode or the off time left blank here, the cases that
  // expect a listed session would fail.
  return testing::MakeSession({.name = name,
                               .date = "12/18/26",
                               .on = "21:05",
                               .off = "21:47",
                               .speed = "14400",
                               .graphics = "ANS",
                               .node = "2",
                               .messages = 3,
                               .read_bulletin = true});
}

// The sizes go into the settings unchanged, so a case can pass 0 or a negative number and see how
// MakeCallerLists treats it.
Settings SettingsWith(std::initializer_list<const char*> skip, std::int16_t callers = 15,
                      std::int16_t new_users = 10, const char* create = "YES") {
  Settings settings;
  std::size_t i = 0;
  // Entries fill SkipList from index 0 with no bounds check, so a case must not name more than the
  // array holds. An empty string takes up a place like any other entry, which lets a case put a
  // gap before a later name.
  for (const char* entry : skip) settings.SkipList[i++] = entry;
  settings.NumCallers = callers;
  settings.NumNewUsers = new_users;
  // The switch is given as text and goes through IsYes, so the cases cover its reading too:
  // "MAYBE" counts as yes because it holds a Y, while "NO" and an empty text do not.
  settings.CreateNewUserBulletin = IsYes(create);
  return settings;
}

// The trimmed names of a list, entry 1 first; a blank entry shows as "-".
std::vector<std::string> Names(const std::vector<SessionRecord>& list) {
  std::vector<std::string> names;
  for (const SessionRecord& s : list) {
    // The whole record is compared, not just the name, so an entry with a blank name but other
    // fields filled shows as an empty string and not as "-".
    names.push_back(s == BlankSession() ? "-" : std::string(TrimBlanks(s.Name.view())));
  }
  return names;
}

TEST(BlankSessionTest, EveryTextBlankEveryNumberZero) {
  SessionRecord s = BlankSession();
  EXPECT_EQ(s.Name.view(), std::string(25, ' '));
  EXPECT_EQ(s.Date.view(), std::string(8, ' '));
  EXPECT_EQ(s.OnTime.view(), std::string(5, ' '));
  EXPECT_EQ(s.OffTime.view(), std::string(5, ' '));
  EXPECT_EQ(s.Speed.view(), std::string(5, ' '));
  EXPECT_EQ(s.Graphics.view(), std::string(3, ' '));
  EXPECT_EQ(s.Node.view(), " ");
  // Starting from a copy keeps the texts equal, so the comparison at the end can differ only in
  // the numbers and flags set to zero here. A new numeric field of the record has to be added to
  // these assignments to be covered.
  SessionRecord zero = s;
  zero.MsgCount = zero.DownloadCount = zero.UploadCount = zero.DoorCount = 0;
  zero.BadPasswordCount = zero.Reserved = 0;
  zero.ReadBulletin = zero.ReadNewsletter = zero.ChatRequested = zero.ChatStarted = kFalse;
  zero.CarrierLost = zero.NewUser = zero.MailDoor = zero.KeyboardTimeout = kFalse;
  zero.Callback = zero.Questionnaire = zero.SpeedSuffixE = zero.CdRom = kFalse;
  EXPECT_EQ(s, zero);
}

// The lower bound matters because CommitSession puts a session into entry 1, which must exist even
// when the settings ask for no entries.
TEST(MakeCallerListsTest, SizedFromSettingsAtLeastOneEntryAllBlank) {
  static const struct {
    const char* name;
    std::int16_t callers, new_users;
    std::size_t want_callers, want_new_users;
  } cases[] = {
      {"defaults", 15, 10, 15, 10},
      {"largest", 100, 100, 100, 100},
      {"one each", 1, 1, 1, 1},
      {"zero gives one", 0, 0, 1, 1},
      {"negative gives one", -5, -32768, 1, 1},
  };
  for (const auto& c : cases) {
    CallerLists lists = MakeCallerLists(SettingsWith({}, c.callers, c.new_users));
    // The size checks are fatal, so a list of the wrong length ends the test before its entries
    // are looked at.
    ASSERT_EQ(lists.CallerList.size(), c.want_callers) << c.name;
    ASSERT_EQ(lists.NewUserList.size(), c.want_new_users) << c.name;
    for (const SessionRecord& s : lists.CallerList) EXPECT_EQ(s, BlankSession()) << c.name;
    for (const SessionRecord& s : lists.NewUserList) EXPECT_EQ(s, BlankSession()) << c.name;
  }
}

// One session committed into fresh lists: is it listed, and as a new user?
TEST(CommitSessionTest, TestsAndSkipList) {
  static const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; one
    // with a capture would not convert.
    void (*change)(SessionRecord&);
    std::initializer_list<const char*> skip;
    const char* create;
    bool want_caller, want_new_user;
  } cases[] = {
      {"complete session", [](SessionRecord&) {}, {}, "YES", true, false},
      {"new user", [](SessionRecord& s) { s.NewUser = kTrue; }, {}, "YES", true, true},
      {"blank name", [](SessionRecord& s) { SetFixed(s.Name, "   "); }, {}, "YES", false, false},
      {"blank off time",
       [](SessionRecord& s) { s.OffTime = BlankField<5>(); },
       {},
       "YES",
       false,
       false},
      {"no graphics, no wrong password",
       [](SessionRecord& s) { s.Graphics = BlankField<3>(); },
       {},
       "YES",
       false,
       false},
      {"no graphics, one wrong password",
       [](SessionRecord& s) {
         // The same blank graphics mode drops the session in the case above, where no wrong
         // password was counted. A count of 1 is enough to have it listed.
         s.Graphics = BlankField<3>();
         s.BadPasswordCount = 1;
       },
       {},
       "YES",
       true,
       false},
      {"graphics and wrong passwords",
       [](SessionRecord& s) { s.BadPasswordCount = 2; },
       {},
       "YES",
       true,
       false},
      {"skipped in capitals",
       [](SessionRecord& s) { SetFixed(s.Name, "JOHN DOE"); },
       {"JOHN DOE"},
       "YES",
       false,
       false},
      {"skipped in small letters",
       [](SessionRecord& s) { SetFixed(s.Name, "john doe"); },
       {"JOHN DOE"},
       "YES",
       false,
       false},
      {"skipped in mixed case",
       [](SessionRecord& s) { SetFixed(s.Name, "John Doe"); },
       {"JOHN DOE"},
       "YES",
       false,
       false},
      {"skipped with blanks around the name",
       [](SessionRecord& s) { SetFixed(s.Name, "  John Doe"); },
       {"JOHN DOE"},
       "YES",
       false,
       false},
      {"skip entry with blanks around it",
       [](SessionRecord& s) { SetFixed(s.Name, "John Doe"); },
       {"  JOHN DOE  "},
       "YES",
       false,
       false},
      {"two blanks between the words are another name",
       [](SessionRecord& s) { SetFixed(s.Name, "John  Doe"); },
       {"JOHN DOE"},
       "YES",
       true,
       false},
      {"a longer name is another name",
       [](SessionRecord& s) { SetFixed(s.Name, "John Doerr"); },
       {"JOHN DOE"},
       "YES",
       true,
       false},
      {"matched by a later entry",
       [](SessionRecord& s) { SetFixed(s.Name, "John Doe"); },
       {"SYSOP", "JANE ROE", "JOHN DOE"},
       "YES",
       false,
       false},
      {"entry after the first empty one is never consulted",
       [](SessionRecord& s) { SetFixed(s.Name, "John Doe"); },
       {"SYSOP", "", "JOHN DOE"},
       "YES",
       true,
       false},
      {"new user on the skip list goes nowhere",
       [](SessionRecord& s) {
         // With NewUser set the session would qualify for both lists, so this case shows that a
         // skipped name is kept out of the new-user list as well.
         SetFixed(s.Name, "John Doe");
         s.NewUser = kTrue;
       },
       {"JOHN DOE"},
       "YES",
       false,
       false},
      {"new user with the bulletin off",
       [](SessionRecord& s) { s.NewUser = kTrue; },
       {},
       "NO",
       true,
       false},
      {"new user, switch text holding a Y",
       [](SessionRecord& s) { s.NewUser = kTrue; },
       {},
       "MAYBE",
       true,
       true},
      {"new user, switch text empty",
       [](SessionRecord& s) { s.NewUser = kTrue; },
       {},
       "",
       true,
       false},
  };
  for (const auto& c : cases) {
    SessionRecord current = Listable("Ann Arbor");
    c.change(current);
    // Three entries per list leave room for the checks of index 1 below; with one entry they would
    // read past the end.
    Settings settings = SettingsWith(c.skip, 3, 3, c.create);
    CallerLists lists = MakeCallerLists(settings);
    CommitSession(current, settings, lists);
    // The expected entry is the record after the case's change, so a listed session must arrive
    // with all its compared fields untouched, blanks in the name included.
    EXPECT_EQ(lists.CallerList[0], c.want_caller ? current : BlankSession()) << c.name;
    EXPECT_EQ(lists.NewUserList[0], c.want_new_user ? current : BlankSession()) << c.name;
    // The second entry must still be blank, which catches a session that is put in twice.
    EXPECT_EQ(lists.CallerList[1], BlankSession()) << c.name;
    EXPECT_EQ(lists.NewUserList[1], BlankSession()) << c.name;
  }
}

// A series of sessions, each "name" or "name+" for a new user or "name!" for one that is
// dropped for want of a graphics mode.
TEST(CommitSessionTest, SeriesFillFromTheTop) {
  static const struct {
    const char* name;
    std::int16_t callers, new_users;
    const char* create;
    // With four callers and two new users, A+, B, C+, D+, E leaves E, D, C, B in the first list, A
    // having dropped off the end. The second list takes A, C and D and keeps D, C.
    std::vector<std::string> sessions;
    std::vector<std::string> want_callers, want_new_users;
  } cases[] = {
      {"fewer sessions than entries", 3, 2, "YES", {"A", "B"}, {"B", "A", "-"}, {"-", "-"}},
      {"more sessions than NumCallers keeps the last ones",
       2,
       2,
       "YES",
       {"A", "B", "C", "D"},
       {"D", "C"},
       {"-", "-"}},
      {"NumCallers 1: every session replaces entry 1", 1, 1, "YES", {"A", "B", "C"}, {"C"}, {"-"}},
      {"NumCallers 0 behaves as 1", 0, 0, "YES", {"A+", "B+"}, {"B"}, {"B"}},
      {"new users go into both lists",
       4,
       2,
       "YES",
       {"A+", "B", "C+", "D+", "E"},
       {"E", "D", "C", "B"},
       {"D", "C"}},
      {"bulletin off keeps the new-user list blank",
       3,
       2,
       "NO",
       {"A+", "B+"},
       {"B", "A", "-"},
       {"-", "-"}},
      {"dropped sessions change nothing",
       3,
       2,
       "YES",
       {"A+", "X!", "B", "Y!"},
       {"B", "A", "-"},
       {"A", "-"}},
      {"a full list drops its oldest",
       3,
       3,
       "YES",
       {"A", "B", "C", "D", "E"},
       {"E", "D", "C"},
       {"-", "-", "-"}},
  };
  for (const auto& c : cases) {
    Settings settings = SettingsWith({}, c.callers, c.new_users, c.create);
    CallerLists lists = MakeCallerLists(settings);
    for (const std::string& tag : c.sessions) {
      // Only the first character of a tag becomes the name, so names in the table must be one
      // letter long; "A+" is caller A with the new-user flag.
      SessionRecord current = Listable(tag.substr(0, 1));
      if (tag.ends_with("+")) current.NewUser = kTrue;
      if (tag.ends_with("!")) current.Graphics = BlankField<3>();
      CommitSession(current, settings, lists);
    }
    // Comparing whole vectors checks the length too, so the case with 0 entries passes only if
    // each list has exactly one.
    EXPECT_EQ(Names(lists.CallerList), c.want_callers) << c.name;
    EXPECT_EQ(Names(lists.NewUserList), c.want_new_users) << c.name;
  }
}

// Compares the two ways of listing over random series, as a ring can go wrong at wraparound or
// after a settle in ways that short fixed series would miss.
TEST(CallerRingsTest, SettledRingsListAsCommitSession) {
  static const struct {
    const char* name;
    Settings settings;
  } cases[] = {
      {"one entry each", SettingsWith({}, 1, 1)},
      {"ten callers, three new users", SettingsWith({}, 10, 3)},
      {"a hundred callers, no new-user list", SettingsWith({}, 100, 10, "NO")},
      {"a skip list", SettingsWith({"BO DIAZ", "CY"}, 7, 5)},
  };
  // The blank name is turned away in every case, and "BO DIAZ" and "CY" also in the one with a
  // skip list, so the series mix listed and dropped sessions.
  static const char* const kNames[] = {"ANN ARBOR", "BO DIAZ", "CY", "  ", "DANA"};
  // The fixed seed gives the same series on each run, so a failing round can be repeated. An added
  // or removed draw changes everything after it.
  std::mt19937 random(1224);
  for (const auto& c : cases) {
    for (int round = 0; round < 50; ++round) {
      CallerLists want = MakeCallerLists(c.settings);
      CallerLists got = MakeCallerLists(c.settings);
      // Both start from lists that already hold sessions, as after an earlier settle.
      for (int i = 0; i < round % 4; ++i) {
        CommitSession(Listable("OLD " + std::to_string(i)), c.settings, want);
        CommitSession(Listable("OLD " + std::to_string(i)), c.settings, got);
      }
      // The rings keep references to the settings and to got, so both have to outlive them; got is
      // declared first and is therefore destroyed later.
      CallerRings rings(c.settings, got);
      // The count runs from 0 to 299. With 0 the final settle has nothing to add and must leave
      // the old entries alone, while long series overrun even the hundred-entry list.
      const int sessions = static_cast<int>(random() % 300);
      for (int i = 0; i < sessions; ++i) {
        SessionRecord s = Listable(kNames[random() % std::size(kNames)]);
        // The rings read the log-on fields from the line, the plain list takes them as given.
        const std::string log_on =
            std::string(s.Name.view()) + " logged on at 12/" + std::to_string(10 + i % 20) +
            "/26 21:" + std::to_string(10 + i % 50) + " at " + std::to_string(300 * i) +
            " baud on Node " + std::to_string(i % 10);
        // Must come before both commits, so that the reference list gets the fields that the line
        // spells out. The numbers in the line keep to their fields: the highest speed is 300 * 299
        // = 89700, five digits, and the node is a single digit.
        ReadLogOnFields(log_on, s);
        // The running number sets apart sessions that share a name, so a swapped, lost or doubled
        // entry shows up in the comparison.
        s.MsgCount = static_cast<std::int16_t>(i);
        s.NewUser = random() % 3 == 0 ? kTrue : kFalse;
        if (random() % 9 == 0) s.Graphics = BlankField<3>();
        CommitSession(s, c.settings, want);
        rings.Commit(s, log_on);
        // About one session in forty is followed by a settle, so later commits go into emptied
        // rings and the next settle has to push down entries already in the lists.
        if (random() % 40 == 0) rings.Settle();
      }
      // Sessions committed since the last settle are still only in the rings, so got would lack
      // them without this call.
      rings.Settle();
      const std::string name = std::string(c.name) + ", round " + std::to_string(round);
      ExpectSameLists(got, want, name);
      // Stops at the first round that differs, before further rounds and cases bury it in output.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kavlor
