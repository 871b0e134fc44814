/*
 * Tests the log scan from raw bytes to filled caller lists. The first half scans small
 * hand-written logs and checks which sessions get listed, what each event line changes in a
 * session, and what a tap sees and when. The second half checks that the fast paths agree:
 * PlainScan is a slow, literal second version of the rules, the line-by-line loop is compared with
 * it, and the block loop is then compared with the line loop for several worker counts, buffer
 * sizes and read sizes. The hand-written logs share the session lines of two callers, so an
 * expected result can be worked out from those constants.
 */
#include "log/log_scanner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "doubles/counting_spinner.h"
#include "doubles/session_builder.h"
#include "doubles/session_printing.h"
#include "doubles/short_read_source.h"
#include "files/files.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

using testing::CountingSpinner;
using testing::Describe;
using testing::ExpectSameLists;
using testing::MakeSession;
using testing::ShortReadSource;
using namespace std::string_literals;

// Exactly 40 stars, the shortest run that separates sessions; the state machine cases add 39
// stars, which do not count, and 60, which do. It is a std::string so that sums such as kSep + " "
// + kAnnOff compile, the other lines being plain character pointers.
const std::string kSep(40, '*');
// With positions counted from 1, "logged on" stands at 11, so the name is the first 9 characters.
// The first "/" is at 26 and the date starts at 24; the ":" is at 35 and the time starts at 33.
// The search for "at" begins at the colon, so it skips the "at" before the date and finds 39; with
// "baud" at 48 the speed is 48 - 39 - 4 = 5 characters from 42, "14400".
constexpr const char* kAnnOn = "ANN ARBOR logged on at 12/18/26 21:05 at 14400 baud on Node 2";
constexpr const char* kAnnAnsi = "ANN ARBOR selected ANSI graphics mode";
constexpr const char* kAnnOff = "ANN ARBOR logged off at 21:47";
// The speed has four digits, one fewer than the field holds, so it is stored with a blank in
// front, as " 2400".
constexpr const char* kBoOn = "BO DIAZ logged on at 12/18/26 22:10 at 2400 baud on Node 1";
constexpr const char* kBoAscii = "BO DIAZ selected ASCII graphics mode";
constexpr const char* kBoOff = "BO DIAZ logged off at 22:31";

// The lines joined as the BBS writes them, each ended with CR LF.
std::string Log(const std::vector<std::string>& lines) {
  std::string bytes;
  // The last line gets its CR LF too, so a log built here never ends in the middle of a line;
  // tests that need such an end append the bytes themselves.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Five entries leave room for every session of the hand-written logs, so nothing is pushed out
// there and a missing session means that the scanner dropped it. The generated logs have up to 60
// sessions and do overflow the lists.
Settings ScanSettings() {
  Settings settings;
  settings.NumCallers = 5;
  settings.NumNewUsers = 5;
  settings.CreateNewUserBulletin = true;
  return settings;
}

// Each call scans with a new reader and new lists, so cases cannot affect each other. Without a
// tap the log goes through the block loop with its default threshold, so a log below 16 KiB is
// handled without workers. The lists are settled before ScanLines returns and can be read at once.
CallerLists Scan(const std::string& bytes, const Settings& settings = ScanSettings(),
                 ScanTap* tap = nullptr, int* spins = nullptr) {
  MemorySource source(bytes);
  LineReader reader(source);
  CallerLists lists = MakeCallerLists(settings);
  CountingSpinner spinner;
  ScanLines(reader, settings, lists, spinner, tap);
  if (spins != nullptr) *spins = spinner.spins;
  return lists;
}

// The listed sessions of a list, entry 1 first, as "NAME on-time messages".
std::vector<std::string> Summary(const std::vector<SessionRecord>& list) {
  std::vector<std::string> out;
  for (const SessionRecord& s : list) {
    // Unused entries of a list are blank sessions. Skipping them lets a case write {} for "nothing
    // listed" instead of five blanks.
    if (s == BlankSession()) continue;
    // The name is trimmed but the time is not, so a missing time shows as its five blanks: "CY", a
    // blank, five blanks, a blank and "0" make the "CY       0" expected for a line without a
    // time.
    out.push_back(std::string(TrimBlanks(s.Name.view())) + " " + std::string(s.OnTime.view()) +
                  " " + std::to_string(s.MsgCount));
  }
  return out;
}

// ANN ARBOR's session as the lines kAnnOn, kAnnAnsi and kAnnOff give it.
SessionRecord AnnArbor() {
  // Tests that add events to this session start from this record and change only what the events
  // should change.
  return MakeSession({.name = "ANN ARBOR",
                      .date = "12/18/26",
                      .on = "21:05",
                      .off = "21:47",
                      .speed = "14400",
                      .graphics = "ANS",
                      .node = "2"});
}

TEST(LogScannerTest, StateMachine) {
  // Each case gives a log and the Summary of its list. "Entered message" is put where no session
  // may take it, since a stray count would turn the final 0 into 1. In the case of a second
  // "logged on" line, BO DIAZ's "logged off" ends ANN ARBOR's session, because the state machine
  // does not compare names. In the case of a separator holding "logged on", all 40 stars stand
  // before those words, and the name field keeps the first 25 characters.
  static const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> want;
  } cases[] = {
      {"one session", {kSep, kAnnOn, kAnnAnsi, kAnnOff}, {"ANN ARBOR 21:05 0"}},
      {"lines before the first separator are ignored, a logged on line too",
       {kAnnOn, kAnnAnsi, "Entered message", kAnnOff, kBoOn, kBoAscii, kBoOff},
       {}},
      {"the first separator opens the scan",
       {kAnnOn, kAnnAnsi, kAnnOff, kSep, kBoOn, kBoAscii, kBoOff},
       {"BO DIAZ 22:10 0"}},
      {"lines between separator and logged on line are ignored",
       {kSep, kAnnAnsi, "Entered message", kBoOn, kBoOff},
       {}},
      {"a separator before logged off drops the session",
       {kSep, kAnnOn, kAnnAnsi, kSep, kBoOn, kBoAscii, kBoOff},
       {"BO DIAZ 22:10 0"}},
      {"a logged off line right after a dropped session commits nothing",
       {kSep, kAnnOn, kAnnAnsi, kSep, kAnnOff},
       {}},
      {"a session open at the end of the log is dropped",
       {kSep, kBoOn, kBoAscii, kBoOff, kSep, kAnnOn, kAnnAnsi, "Entered message"},
       {"BO DIAZ 22:10 0"}},
      {"a second logged on line inside a session is an event line",
       {kSep, kAnnOn, kAnnAnsi, kBoOn, "Entered message", kBoOff},
       {"ANN ARBOR 21:05 1"}},
      {"after logged off, events count nowhere and logged off commits nothing",
       {kSep, kAnnOn, kAnnAnsi, kAnnOff, "Entered message", kAnnOff, kBoOff},
       {"ANN ARBOR 21:05 0"}},
      {"a logged on line after logged off with no separator begins nothing",
       {kSep, kAnnOn, kAnnAnsi, kAnnOff, kBoOn, kBoAscii, kBoOff},
       {"ANN ARBOR 21:05 0"}},
      {"separators in a row count as one",
       {kSep, kSep, kSep, kAnnOn, kAnnAnsi, kAnnOff, kSep, kSep},
       {"ANN ARBOR 21:05 0"}},
      {"a longer run of stars or other text on the line separates too",
       {std::string(60, '*'), kAnnOn, kAnnAnsi, kAnnOff, "-- " + kSep + " 12/19/26", kBoOn,
        kBoAscii, kBoOff},
       {"BO DIAZ 22:10 0", "ANN ARBOR 21:05 0"}},
      {"39 stars do not separate", {std::string(39, '*'), kAnnOn, kAnnAnsi, kAnnOff}, {}},
      {"a separator holding logged off still drops the open session",
       {kSep, kAnnOn, kAnnAnsi, kSep + " " + kAnnOff, kBoOn, kBoAscii, kBoOff},
       {"BO DIAZ 22:10 0"}},
      {"a separator holding logged on starts a session when one is awaited",
       {kSep, kSep + " " + kAnnOn, kAnnAnsi, kAnnOff},
       {std::string(25, '*') + " 21:05 0"}},
      {"several sessions, newest first",
       {"Log opened", kSep, kAnnOn, kAnnAnsi, kAnnOff, kSep, kBoOn, kBoAscii, kBoOff},
       {"BO DIAZ 22:10 0", "ANN ARBOR 21:05 0"}},
  };
  for (const auto& c : cases) {
    CallerLists lists = Scan(Log(c.lines));
    // The whole vector is compared, so the order of the sessions, newest first, is tested along
    // with their presence.
    EXPECT_EQ(Summary(lists.CallerList), c.want) << c.name;
  }
}

TEST(LogScannerTest, KeywordsInOrderFirstMatchDecides) {
  // Lines that hold two keywords test the order of the table: "Executed door: TW2002 Uploaded"
  // must raise the door count and leave the upload count at 0. Cases with an empty change test
  // near misses, such as a wrong letter case, and keywords that end the search without changing
  // anything.
  static const struct {
    const char* name;
    std::vector<std::string> lines;
    // Edits a copy of AnnArbor() into the expected session, so a case names only what its lines
    // change and every other field must stay as it was. A plain function pointer is enough because
    // the lambdas capture nothing.
    void (*want)(SessionRecord&);
  } cases[] = {
      {"no keyword", {"Paged the sysop", "Time left: 45 minutes"}, [](SessionRecord&) {}},
      {"ASCII graphics",
       {"Switched to ASCII graphics mode"},
       [](SessionRecord& s) { SetFixed(s.Graphics, "ASC"); }},
      {"RIPScrip graphics",
       {"RIPScrip graphics mode"},
       [](SessionRecord& s) { SetFixed(s.Graphics, "RIP"); }},
      {"ANSI and RIPScrip give RIP",
       {"ANSI graphics mode with RIPScrip"},
       [](SessionRecord& s) { SetFixed(s.Graphics, "RIP"); }},
      {"ASCII wins over ANSI whatever their order",
       {"ASCII graphics mode, not ANSI"},
       [](SessionRecord& s) { SetFixed(s.Graphics, "ASC"); }},
      {"a graphics mode line naming no mode keeps the mode and ends the tests",
       {"Unknown graphics mode, Downloaded file X.ZIP"},
       [](SessionRecord&) {}},
      {"graphics mode is matched exactly", {"GRAPHICS MODE ASCII"}, [](SessionRecord&) {}},
      {"door", {"Executed door: LORD"}, [](SessionRecord& s) { s.DoorCount = 1; }},
      {"door by drive path is not counted",
       {"Executed door: C:\\DOORS\\GAME.BAT"},
       [](SessionRecord&) {}},
      {"door by drive path ends the tests",
       {"Executed door: C:\\DOORS\\DL.BAT Downloaded file"},
       [](SessionRecord&) {}},
      {"door before upload",
       {"Executed door: TW2002 Uploaded"},
       [](SessionRecord& s) { s.DoorCount = 1; }},
      {"downloads count every line",
       {"Downloaded file ZIPS.ZIP", "Downloaded file GAMES.ZIP"},
       [](SessionRecord& s) { s.DownloadCount = 2; }},
      {"download before upload",
       {"Downloaded file A.ZIP after Uploaded B.ZIP"},
       [](SessionRecord& s) { s.DownloadCount = 1; }},
      {"upload", {"Uploaded NEWFILE.ZIP"}, [](SessionRecord& s) { s.UploadCount = 1; }},
      {"upload before message",
       {"Uploaded REPLY.ZIP, Entered message"},
       [](SessionRecord& s) { s.UploadCount = 1; }},
      {"message", {"Entered message #412 in General"}, [](SessionRecord& s) { s.MsgCount = 1; }},
      {"message in small letters is not counted", {"entered message #413"}, [](SessionRecord&) {}},
      {"message before bulletin",
       {"Entered message after Read Bulletin"},
       [](SessionRecord& s) { s.MsgCount = 1; }},
      {"bulletin", {"Read Bulletin #3"}, [](SessionRecord& s) { s.ReadBulletin = kTrue; }},
      {"bulletin before newsletter",
       {"Read Bulletin: Newsletter"},
       [](SessionRecord& s) { s.ReadBulletin = kTrue; }},
      {"newsletter", {"Read the Newsletter"}, [](SessionRecord& s) { s.ReadNewsletter = kTrue; }},
      {"newsletter in small letters",
       {"read newsletter"},
       [](SessionRecord& s) { s.ReadNewsletter = kTrue; }},
      {"chat request",
       {"Requested chat with sysop"},
       [](SessionRecord& s) { s.ChatRequested = kTrue; }},
      {"chat request before chat",
       {"Requested chat; Chat started"},
       [](SessionRecord& s) { s.ChatRequested = kTrue; }},
      {"chat", {"Chat started with sysop"}, [](SessionRecord& s) { s.ChatStarted = kTrue; }},
      {"carrier lost",
       {"Loss of carrier detected!"},
       [](SessionRecord& s) { s.CarrierLost = kTrue; }},
      {"carrier text without its exclamation mark",
       {"Loss of carrier detected"},
       [](SessionRecord&) {}},
      {"new user",
       {"NEW USER - application completed"},
       [](SessionRecord& s) { s.NewUser = kTrue; }},
      {"new user is matched exactly", {"New user application"}, [](SessionRecord&) {}},
      {"new user before mail door",
       {"NEW USER opened ORLMAIL"},
       [](SessionRecord& s) { s.NewUser = kTrue; }},
      {"mail door in capitals", {"Executed ORLMAIL"}, [](SessionRecord& s) { s.MailDoor = kTrue; }},
      {"mail door in mixed case",
       {"OrlMail packet built"},
       [](SessionRecord& s) { s.MailDoor = kTrue; }},
      {"mail door in small letters", {"orlmail"}, [](SessionRecord& s) { s.MailDoor = kTrue; }},
      {"keyboard timeout",
       {"Keyboard input time exceeded"},
       [](SessionRecord& s) { s.KeyboardTimeout = kTrue; }},
      {"callback in mixed case",
       {"Callback verification passed"},
       [](SessionRecord& s) { s.Callback = kTrue; }},
      {"callback before questionnaire",
       {"CALLBACK Questionnaire"},
       [](SessionRecord& s) { s.Callback = kTrue; }},
      {"questionnaire",
       {"Questionnaire answered"},
       [](SessionRecord& s) { s.Questionnaire = kTrue; }},
      {"questionnaire is matched exactly", {"questionnaire answered"}, [](SessionRecord&) {}},
      {"wrong passwords count every line",
       {"Incorrect password", "Incorrect password"},
       [](SessionRecord& s) { s.BadPasswordCount = 2; }},
      {"wrong password before CD-ROM",
       {"Incorrect password for CD-ROM section"},
       [](SessionRecord& s) { s.BadPasswordCount = 1; }},
      {"CD-ROM", {"Viewed CD-ROM directory"}, [](SessionRecord& s) { s.CdRom = kTrue; }},
      {"CD-ROM in small letters", {"listed cd-rom"}, [](SessionRecord& s) { s.CdRom = kTrue; }},
      {"flags stay set",
       {"Read Bulletin #1", "Entered message", "Read Bulletin #2"},
       [](SessionRecord& s) {
         s.ReadBulletin = kTrue;
         s.MsgCount = 1;
       }},
  };
  for (const auto& c : cases) {
    // The ANSI line comes before the case's own lines, so the mode is already "ANS" when they are
    // handled. An ASCII or RIPScrip case therefore has to overwrite it, and the case that names no
    // mode shows that the old one is kept.
    std::vector<std::string> lines = {kSep, kAnnOn, kAnnAnsi};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back(kAnnOff);
    SessionRecord want = AnnArbor();
    c.want(want);
    CallerLists lists = Scan(Log(lines));
    EXPECT_EQ(Describe(lists.CallerList[0]), Describe(want)) << c.name;
  }
}

// Tests the limit of 512 bytes up to which a "logged on" line is kept and read when its session
// ends. A longer line is read at once and its text is not held, so both ways must give the same
// session while the number of held bytes tells them apart.
TEST(LogScannerTest, OnlyShortLogOnLinesWaitInTheRings) {
  // Blanks after the node lengthen a "logged on" line without changing what it says.
  const std::size_t base = std::string_view(kAnnOn).size();
  static const struct {
    const char* name;
    // The length of the whole "logged on" line, without its line end. kAnnOn has 61 characters, so
    // the case of 512 adds 451 blanks.
    std::size_t length;
    bool held;
  } cases[] = {
      {"a usual line", base, true},
      {"at the longest kept", 512, true},
      {"one byte longer", 513, false},
      {"near the longest line", 32000, false},
  };
  for (const auto& c : cases) {
    const std::string log_on = kAnnOn + std::string(c.length - base, ' ');
    // The second session has no "logged off" line, so its line is still held by the scanner itself
    // when the log ends, while the first session's line has moved to the rings. HeldLogOnBytes
    // adds up both places: for 512 that is 1024, for 513 it is 0.
    const std::string bytes = Log({kSep, log_on, kAnnAnsi, kAnnOff, kSep, log_on, kAnnAnsi});
    MemorySource source(bytes);
    LineReader reader(source);
    const Settings settings = ScanSettings();
    CallerLists lists = MakeCallerLists(settings);
    LogScanner scanner(settings, lists);
    CountingSpinner spinner;
    // Uses the overload that takes a scanner, because the scanner has to live on after the scan to
    // be asked for its held bytes.
    ScanLines(reader, scanner, spinner, nullptr);
    // One listed session in the rings and one still open, each with its line or none.
    EXPECT_EQ(scanner.HeldLogOnBytes(), c.held ? 2 * c.length : 0) << c.name;
    // An ASSERT, since the next check indexes the list.
    ASSERT_FALSE(lists.CallerList.empty()) << c.name;
    EXPECT_EQ(Describe(lists.CallerList[0]), Describe(AnnArbor())) << c.name;
  }
}

TEST(LogScannerTest, NextSessionStartsFresh) {
  // The scanner uses one record and one set of tallies for all sessions. The first session here
  // sets many counters and flags, so whatever is not cleared at the next "logged on" line would
  // show up in ANN ARBOR's session, which has no events but its graphics mode.
  std::vector<std::string> lines = {kSep,
                                    kBoOn,
                                    "BO DIAZ selected RIPScrip graphics mode",
                                    "Read Bulletin #1",
                                    "Downloaded file A.ZIP",
                                    "NEW USER",
                                    "Loss of carrier detected!",
                                    "Incorrect password",
                                    "Viewed CD-ROM",
                                    "Callback",
                                    "Questionnaire",
                                    "OrlMail",
                                    "Executed door: LORD",
                                    kBoOff,
                                    kSep,
                                    kAnnOn,
                                    kAnnAnsi,
                                    kAnnOff};
  CallerLists lists = Scan(Log(lines));
  EXPECT_EQ(Describe(lists.CallerList[0]), Describe(AnnArbor()));
  // Shows that the events of the older session were really counted; without this the check above
  // would also pass if the scanner had ignored them.
  EXPECT_EQ(lists.CallerList[1].DownloadCount, 1);
  // Only BO DIAZ's session has a "NEW USER" line. The blank second entry shows that the flag did
  // not carry over to ANN ARBOR.
  EXPECT_EQ(TrimBlanks(lists.NewUserList[0].Name.view()), "BO DIAZ");
  EXPECT_EQ(lists.NewUserList[1], BlankSession());
}

// Lines without the usual layout leave fields blank; the scan goes on with the next line.
TEST(LogScannerTest, MalformedLinesScanOn) {
  // These cases drive the positions taken from failed or early searches out of range. "logged on"
  // at position 2 leaves a name of 2 - 2 = 0 characters, and at position 1 a count of -1. In "at
  // baud" the words are 3 apart, so the speed length is 3 - 4 = -1. A colon at position 2 of the
  // "logged off" line makes the time start at 0, before the line. Each such cut has to become a
  // blank field and not an exception.
  static const struct {
    const char* name;
    std::vector<std::string> session;
    std::vector<std::string> want;
  } cases[] = {
      {"logged on at position 2 (dropped for its empty name)",
       {" logged on at 12/18/26 22:10 at 2400 baud on Node 1", kAnnAnsi, kAnnOff},
       {}},
      {"nothing before logged on (dropped for its empty name)",
       {"logged on at 12/18/26 22:10 at 2400 baud on Node 1", kAnnAnsi, kAnnOff},
       {}},
      {"no date",
       {"CY logged on at 12-18-26 22:10 at 2400 baud on Node 1", kAnnAnsi, kAnnOff},
       {"CY 22:10 0"}},
      {"no time",
       {"CY logged on at 12/18/26 at 2400 baud on Node 1", kAnnAnsi, kAnnOff},
       {"CY       0"}},
      {"no baud",
       {"CY logged on at 12/18/26 22:10 at 2400 on Node 1", kAnnAnsi, kAnnOff},
       {"CY 22:10 0"}},
      {"baud too close to at",
       {"CY logged on at 12/18/26 22:10 at baud", kAnnAnsi, kAnnOff},
       {"CY 22:10 0"}},
      {"no at, no Node",
       {"CY logged on 12/18/26 22:10 2400 baud", kAnnAnsi, kAnnOff},
       {"CY 22:10 0"}},
      {"logged off without a time (dropped)", {kAnnOn, kAnnAnsi, "ANN ARBOR logged off"}, {}},
      {"logged off with the colon at position 2 (dropped)",
       {kAnnOn, kAnnAnsi, "1:47 logged off"},
       {}},
      {"logged off with the colon at position 1 (dropped)",
       {kAnnOn, kAnnAnsi, ":47 logged off"},
       {}},
      {"empty lines and stray bytes",
       {kAnnOn, "", "\t\x1B[0m", kAnnAnsi, "", kAnnOff},
       {"ANN ARBOR 21:05 0"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = {kSep};
    lines.insert(lines.end(), c.session.begin(), c.session.end());
    // A well-formed session follows the damaged one, so every case also shows that the scan
    // recovers at the next separator.
    lines.insert(lines.end(), {kSep, kBoOn, kBoAscii, kBoOff});
    // BO DIAZ comes first because the list is newest first and his session is the last one in the
    // log.
    std::vector<std::string> want = {"BO DIAZ 22:10 0"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    // Declared outside the macro below, whose statement has its own scope, so that the lists can
    // still be compared afterwards.
    CallerLists lists;
    EXPECT_NO_THROW(lists = Scan(Log(lines))) << c.name;
    EXPECT_EQ(Summary(lists.CallerList), want) << c.name;
  }
}

// The counters are signed 16-bit numbers, and one more step after 32767 would not fit. With 32770
// matching lines the last three must add nothing; the case of 32766 shows that counting does not
// stop early.
TEST(LogScannerTest, CountersStopAt32767) {
  static const struct {
    const char* name;
    int lines;
    std::int16_t want;
  } cases[] = {
      {"just below the limit", 32766, 32766},
      {"at the limit", 32767, 32767},
      {"past the limit", 32770, 32767},
  };
  // One line for each keyword that counts; the other keywords set a flag or the graphics mode,
  // where repetition has no effect.
  const char* events[] = {"Entered message", "Downloaded file X.ZIP", "Uploaded Y.ZIP",
                          "Executed door: LORD", "Incorrect password"};
  for (const auto& c : cases) {
    std::string bytes = Log({kSep, kAnnOn});
    for (const char* event : events) {
      std::string line = std::string(event) + "\r\n";
      // Every event gets its own full run of lines, so each counter meets the limit by itself. All
      // the runs belong to one session, which makes it more than 160000 lines long.
      for (int i = 0; i < c.lines; ++i) bytes += line;
    }
    bytes += Log({kAnnOff});
    CallerLists lists = Scan(bytes);
    const SessionRecord& s = lists.CallerList[0];
    EXPECT_EQ(s.MsgCount, c.want) << c.name;
    EXPECT_EQ(s.DownloadCount, c.want) << c.name;
    EXPECT_EQ(s.UploadCount, c.want) << c.name;
    EXPECT_EQ(s.DoorCount, c.want) << c.name;
    EXPECT_EQ(s.BadPasswordCount, c.want) << c.name;
  }
}

TEST(LogScannerTest, OneSpinPerLine) {
  // Lines reach the spinner in two ways, as a number of steps for a block or as one step for a
  // line read alone, and the total must be the number of lines in both. The Ctrl-Z literal is
  // split in two because the "c" after it would otherwise be read as another hex digit of the
  // escape.
  static const struct {
    const char* name;
    std::string bytes;
    int want;
  } cases[] = {
      {"empty log", "", 0},
      {"one line without a line end", "abc", 1},
      {"one line", "abc\r\n", 1},
      {"empty lines", "\r\n\r\n\r\n", 3},
      {"last line without a line end", "a\r\nb\r\nc", 3},
      {"Ctrl-Z ends the log",
       "a\r\nb\r\n\x1A"
       "c\r\n",
       2},
      {"a whole session", Log({kSep, kAnnOn, kAnnAnsi, kAnnOff}), 4},
  };
  for (const auto& c : cases) {
    // Starts at a value that no scan can give, so a Scan that failed to report its spins would not
    // pass as the empty log's 0.
    int spins = -1;
    Scan(c.bytes, ScanSettings(), nullptr, &spins);
    EXPECT_EQ(spins, c.want) << c.name;
  }
}

// Records what it sees, and what the lists held at that moment.
class RecordingTap : public ScanTap {
 public:
  // Keeps references only, so the lists and the spinner must outlive the tap. It reads them during
  // the scan, which is how it records their state at the moment of each call.
  RecordingTap(const CallerLists& lists, const CountingSpinner& spinner)
      : lists_(lists), spinner_(spinner) {}
  void BeginScan(LineReader& reader) override {
    seen.push_back("begin at " + std::to_string(reader.offset()) + Top());
  }
  void OnLine(std::string_view line, LineReader&) override {
    // The number is the count of spins so far. ScanLines spins before it reads a line and shows it
    // to the tap, so the first line is already number 1.
    seen.push_back(std::to_string(spinner_.spins) + ":" + std::string(line) + Top());
  }
  void EndScan(LineReader& reader) override {
    seen.push_back("end at " + std::to_string(reader.offset()) + Top());
  }
  std::vector<std::string> seen;

 private:
  // The newest listed caller in brackets, or nothing while the first entry is blank. It indexes
  // the first entry, so the settings must allow at least one caller.
  std::string Top() const {
    std::string_view name = TrimBlanks(lists_.CallerList[0].Name.view());
    return name.empty() ? "" : " [" + std::string(name) + "]";
  }
  const CallerLists& lists_;
  const CountingSpinner& spinner_;
};

TEST(LogScannerTest, TapSeesEveryLineBeforeTheScanner) {
  // The last line has no line end, to show that the tap gets such a line too and that the end is
  // reported at the log's full length.
  std::string bytes = Log({"Log opened", kSep, kBoOn, kBoAscii, kBoOff, "after"}) + "tail";
  MemorySource source(bytes);
  LineReader reader(source);
  Settings settings = ScanSettings();
  CallerLists lists = MakeCallerLists(settings);
  CountingSpinner spinner;
  RecordingTap tap(lists, spinner);
  ScanLines(reader, settings, lists, spinner, &tap);
  std::vector<std::string> want = {
      "begin at 0",
      "1:Log opened",
      "2:" + kSep,
      std::string("3:") + kBoOn,
      std::string("4:") + kBoAscii,
      std::string("5:") + kBoOff,
      "6:after [BO DIAZ]",
      "7:tail [BO DIAZ]",
      "end at " + std::to_string(bytes.size()) + " [BO DIAZ]",
  };
  EXPECT_EQ(tap.seen, want);
}

// Three nights of a two-node board: the lists hold the newest listed sessions, the sysop and
// a session cut off by a separator left out, the oldest caller pushed out.
TEST(LogScannerTest, FixtureLogFillsBothListsFieldByField) {
  Settings settings = ScanSettings();
  // Smaller lists than in the other tests, so that this log overflows them and the oldest caller
  // has to go.
  settings.NumCallers = 3;
  settings.NumNewUsers = 2;
  settings.SkipList[0] = "DANA SYSOP";
  // KAVLOR_LOG_TESTDATA has to be defined as a string literal, since it is joined here to the file
  // name by literal concatenation.
  InputFile log = InputFile::Open({}, KAVLOR_LOG_TESTDATA "/three_nights.log");
  LineReader reader(log);
  CallerLists lists = MakeCallerLists(settings);
  CountingSpinner spinner;
  ScanLines(reader, settings, lists, spinner, nullptr);

  // "9600E" fills the five characters of the speed field exactly, so it is stored unchanged, and
  // its last letter sets the suffix flag as well.
  SessionRecord ray = MakeSession({.name = "RAY PATEL",
                                   .date = "12/21/26",
                                   .on = "21:33",
                                   .off = "22:05",
                                   .speed = "9600E",
                                   .graphics = "RIP",
                                   .node = "2",
                                   .doors = 2,
                                   .chat_requested = true,
                                   .chat_started = true,
                                   .new_user = true,
                                   .mail_door = true,
                                   .keyboard_timeout = true,
                                   .callback = true,
                                   .speed_suffix_e = true,
                                   .cd_rom = true});
  SessionRecord pete = MakeSession({.name = "PETE KOWALSKI",
                                    .date = "12/21/26",
                                    .on = "08:12",
                                    .off = "08:14",
                                    .speed = " 2400",
                                    .node = "1",
                                    .bad_passwords = 2,
                                    .carrier_lost = true});
  SessionRecord lena = MakeSession({.name = "LENA ORTIZ",
                                    .date = "12/20/26",
                                    .on = "20:15",
                                    .off = "20:52",
                                    .speed = "14400",
                                    .graphics = "ASC",
                                    .node = "2",
                                    .uploads = 1,
                                    .read_newsletter = true,
                                    .new_user = true,
                                    .questionnaire = true});

  // The sizes are asserted before the entries are indexed, here and for the new users below.
  ASSERT_EQ(lists.CallerList.size(), 3u);
  EXPECT_EQ(Describe(lists.CallerList[0]), Describe(ray));
  EXPECT_EQ(Describe(lists.CallerList[1]), Describe(pete));
  EXPECT_EQ(Describe(lists.CallerList[2]), Describe(lena));
  ASSERT_EQ(lists.NewUserList.size(), 2u);
  EXPECT_EQ(Describe(lists.NewUserList[0]), Describe(ray));
  EXPECT_EQ(Describe(lists.NewUserList[1]), Describe(lena));
}

// A made-up log of sessions whose events are drawn from events, with a broken byte (a NUL,
// a lone LF, a Ctrl-Z, a very long line) now and then when broken is set.
std::string GeneratedLog(std::mt19937& random, const std::vector<std::string>& events, bool broken,
                         int sessions) {
  static const char* const kNames[] = {"ANN ARBOR", "BO DIAZ", "CY YOUNG", "DANA SYSOP"};
  static const char* const kGraphics[] = {"ANSI", "ASCII", "RIPScrip", "none"};
  // A number from 0 to n - 1. n must be at least 1, so the list of events handed in may not be
  // empty.
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  std::string log;
  for (int session = 0; session < sessions; ++session) {
    // Now and then a name so long that the scan reads its "logged on" line at once.
    const std::string name = below(20) == 0 ? std::string(600, 'Q') : kNames[below(4)];
    log += kSep + "\r\n";
    // Gives dates from 12/10 to 12/29 and times from 20:10 to 23:19. "14400E" has six characters
    // but not only digits, so the field keeps the first five and the suffix flag records the "E".
    log += name + " logged on at 12/" + std::to_string(10 + below(20)) + "/26 2" +
           std::to_string(below(4)) + ":1" + std::to_string(below(10)) + " at 14400" +
           (below(2) ? "E" : "") + " baud on Node " + std::to_string(1 + below(8)) + "\r\n";
    // "none" gives a line that holds "graphics mode" but names no mode, so the session's graphics
    // field stays blank.
    log += std::string("User selected ") + kGraphics[below(4)] + " graphics mode\r\n";
    for (int e = below(30); e > 0; --e)
      log += events[static_cast<std::size_t>(below(static_cast<int>(events.size())))] + "\r\n";
    if (broken && below(8) == 0) {
      // The first entry needs the s suffix, because a plain literal would end at its NUL. A Ctrl-Z
      // ends the log, so sessions generated after it must not appear in any of the compared lists.
      static const std::string kBreaks[] = {
          "a\0b\r\n"s, "c\nd\r\n", "\x1a", std::string(kMaxTextLength + 5, 'x') + "\r\n",
          "e\r",       "\n"};
      log += kBreaks[below(6)];
    }
    // About one session in ten gets no "logged off" line and must be dropped by the separator of
    // the next one, or by the end of the log.
    if (below(10) != 0) log += name + " logged off at 22:0" + std::to_string(below(10)) + "\r\n";
  }
  return log;
}

// The scan as its rules read, one line and one plain search at a time, each session read in
// full at its log-on line and listed at once: the oracle of the block scan, which reads only
// what it needs and lists through rings.
CallerLists PlainScan(const std::string& bytes, const Settings& settings, std::size_t buffer) {
  enum Kind { kGraphics, kDoor, kCount, kFlag };
  // This repeats the scanner's keyword table on purpose: sharing it would let a mistake in the
  // table pass unseen. A change to the keywords or to their order has to be made in both places.
  static const struct {
    const char* text;
    bool upper_cased;
    Kind kind;
    std::int16_t SessionRecord::*field;
  } kEvents[] = {
      {"graphics mode", false, kGraphics, nullptr},
      {"Executed door:", false, kDoor, &SessionRecord::DoorCount},
      {"Downloaded file", false, kCount, &SessionRecord::DownloadCount},
      {"Uploaded", false, kCount, &SessionRecord::UploadCount},
      {"Entered message", false, kCount, &SessionRecord::MsgCount},
      {"Read Bulletin", false, kFlag, &SessionRecord::ReadBulletin},
      {"ewsletter", false, kFlag, &SessionRecord::ReadNewsletter},
      {"Requested chat", false, kFlag, &SessionRecord::ChatRequested},
      {"Chat started", false, kFlag, &SessionRecord::ChatStarted},
      {"Loss of carrier detected!", false, kFlag, &SessionRecord::CarrierLost},
      {"NEW USER", false, kFlag, &SessionRecord::NewUser},
      {"ORLMAIL", true, kFlag, &SessionRecord::MailDoor},
      {"Keyboard input time exceeded", false, kFlag, &SessionRecord::KeyboardTimeout},
      {"CALLBACK", true, kFlag, &SessionRecord::Callback},
      {"Questionnaire", false, kFlag, &SessionRecord::Questionnaire},
      {"Incorrect password", false, kCount, &SessionRecord::BadPasswordCount},
      {"CD-ROM", true, kFlag, &SessionRecord::CdRom},
  };
  CallerLists lists = MakeCallerLists(settings);
  MemorySource source(bytes);
  LineReader reader(source, 0, buffer);
  ScanState state = ScanState::kBeforeFirstSeparator;
  SessionRecord current = BlankSession();
  // Find counts positions from 1, so a result above 0 means that the text was found.
  auto holds = [](std::string_view line, std::string_view text) { return Find(line, text) > 0; };
  while (!reader.AtEndOfFile()) {
    const std::string_view line = reader.ReadLine();
    const bool separator = holds(line, kSep);
    if (state == ScanState::kWaitingForLogOn) {
      if (holds(line, "logged on")) {
        // Reads every field at once and clears all counters and flags, so the single record can be
        // used again for each session.
        ReadLogOnLine(line, current);
        state = ScanState::kSessionOpen;
      }
    } else if (state != ScanState::kSessionOpen) {
      // Covers both the time before the first separator and the time after a finished session; in
      // both states only a separator matters.
      if (separator) state = ScanState::kWaitingForLogOn;
    } else if (separator) {
      state = ScanState::kWaitingForLogOn;
    } else if (holds(line, "logged off")) {
      // A separator is tested before "logged off", so a line that holds both drops the session
      // instead of listing it.
      ReadLogOffLine(line, current);
      CommitSession(current, settings, lists);
      state = ScanState::kSessionCommitted;
    } else {
      // Only the three upper-cased keywords are searched for in this copy. The others, and the
      // graphics modes and drive path below, use the line as read.
      const Text upper = UpperCase(line);
      for (const auto& event : kEvents) {
        if (!holds(event.upper_cased ? std::string_view(upper) : line, event.text)) continue;
        if (event.kind == kGraphics) {
          // Three separate tests and no else, so the last mode found wins: a line with both ANSI
          // and RIPScrip ends as "RIP".
          if (holds(line, "ANSI")) SetFixed(current.Graphics, "ANS");
          if (holds(line, "ASCII")) SetFixed(current.Graphics, "ASC");
          if (holds(line, "RIPScrip")) SetFixed(current.Graphics, "RIP");
        } else if (event.kind == kFlag) {
          current.*event.field = kTrue;
        } else if (current.*event.field < 32767 && (event.kind != kDoor || !holds(line, ":\\"))) {
          // Reached only below the limit and, for a door, only when the line holds no drive path.
          ++(current.*event.field);
        }
        // Ends the search after the first keyword found, even if it changed nothing. A door line
        // with a drive path therefore cannot count as a download through text further along.
        break;
      }
    }
  }
  return lists;
}

// A tap that wants every line and takes no blocks, so that ScanLines reads the log line by line.
class LineByLineTap : public ScanTap {
 public:
  // The callbacks do nothing; what matters is what is not overridden. By default a tap wants every
  // line and takes no blocks, and that makes ScanLines skip the block reading.
  void BeginScan(LineReader&) override {}
  void OnLine(std::string_view, LineReader&) override {}
  void EndScan(LineReader&) override {}
};

// Scans bytes with the block loop, its blocks marked by no worker, by one and by two that
// share each block, from a source that fills the buffer and from one whose reads fall short,
// and with the line loop; expects the same lists and spins, and the lists of the plain scan.
// The workers mark when the scan waits for them, as late as a slow thread could, and with
// threads as well when threads is true: a hand-over to a thread waits for the scheduler, so
// that thousands of them make a test as slow as the machine is busy.
void ExpectBlockScanAsOneByOne(const std::string& bytes, const Settings& settings,
                               std::size_t buffer, const std::string& name, bool threads) {
  CallerLists want = MakeCallerLists(settings);
  CountingSpinner want_spins;
  {
    MemorySource source(bytes);
    LineReader reader(source, 0, buffer);
    LogScanner scanner(settings, want);
    LineByLineTap line_by_line;
    ScanLines(reader, scanner, want_spins, &line_by_line);
  }
  // Ties the line loop to the plain scan first; the block scans below are then compared with the
  // line loop alone. A failure here therefore points at the state machine or the reading of lines,
  // and one only further down at the blocks or the workers.
  ExpectSameLists(want, PlainScan(bytes, settings, buffer), name + ", against the plain scan");
  // Short reads let a block end where a read ends and the next read hold no whole line.
  const std::vector<std::size_t> short_reads = {buffer, 5, 1, buffer / 2 + 1, 17, buffer};
  using Marking = MarkWorker::Marking;
  for (const bool short_reading : {false, true}) {
    for (std::size_t workers = 0; workers <= 2; ++workers) {
      for (const Marking marking : {Marking::kAtWait, Marking::kOnItsThread}) {
        // Without workers the way of marking makes no difference, so that shape runs once. In all
        // there are 6 block scans for each call without threads, and 10 with them.
        if (marking == Marking::kOnItsThread && (workers == 0 || !threads)) continue;
        const std::string shape = name + ", " + std::to_string(workers) + " workers" +
                                  (marking == Marking::kOnItsThread ? " on threads" : "") +
                                  (short_reading ? ", short reads" : "");
        CallerLists got = MakeCallerLists(settings);
        CountingSpinner got_spins;
        {
          ShortReadSource source(bytes,
                                 short_reading ? short_reads : std::vector<std::size_t>{buffer});
          LineReader reader(source, 0, buffer);
          LogScanner scanner(settings, got);
          // A threshold of 0 makes the first block start the workers whatever its size; with the
          // default, the small buffers used here would never reach them.
          ScanLines(reader, scanner, got_spins, nullptr, 0, workers, marking);
        }
        EXPECT_EQ(got_spins.spins, want_spins.spins) << shape;
        ExpectSameLists(got, want, shape);
      }
    }
  }
}

TEST(LogScannerTest, BlockScanAsOneByOneOnGeneratedLogsAndRandomBytes) {
  // The events of a typical board, and of one where most events hold the rarer keywords.
  const std::vector<std::string> plain = {"Downloaded file GAMES.ZIP",
                                          "Uploaded file NEWS.TXT",
                                          "Entered message to ALL",
                                          "Viewed user list",
                                          "Scanned for new mail",
                                          "Joined conference 2",
                                          "Listed new files",
                                          "Executed door: LORD",
                                          "NEW USER",
                                          "Read Bulletin 3"};
  const std::vector<std::string> rich = {"Executed door: LORD",
                                         "Executed door: C:\\DOORS\\LORD.BAT",
                                         "Entered OrlMail door",
                                         "Browsed CD-ROM volume 3",
                                         "Requested chat with sysop",
                                         "Chat started",
                                         "Callback verified",
                                         "Questionnaire answered",
                                         "Incorrect password entered",
                                         "Keyboard input time exceeded",
                                         "Loss of carrier detected!",
                                         "Read the newsletter",
                                         "NEW USER",
                                         "Downloaded file A.ZIP",
                                         "User selected ANSI and RIPScrip graphics mode",
                                         "Viewed user list"};
  Settings settings = ScanSettings();
  // The same name is among those that GeneratedLog draws from, so the skip rule takes part in the
  // comparison.
  settings.SkipList[0] = "DANA SYSOP";
  // The seed is fixed so that a failure can be repeated. All the rounds draw from this one
  // generator, so adding or removing a case or a round changes every log made after it.
  std::mt19937 random(20261224);
  static const struct {
    const char* name;
    const std::vector<std::string>& events;
    bool broken;
  } cases[] = {
      {"plain events", plain, false},
      {"rich events", rich, false},
      {"plain events, broken bytes", plain, true},
      {"rich events, broken bytes", rich, true},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 40; ++round) {
      // A small buffer cuts a short log into as many kinds of block as a long one.
      const bool small = round % 2 != 0;
      const std::string log = GeneratedLog(random, c.events, c.broken, small ? 12 : 60);
      // Odd rounds use 1 to 500 bytes, where blocks are short and lines often do not fit; the
      // added 1 keeps the size from being 0. Even rounds use 256 KiB.
      const std::size_t buffer = small ? 1 + static_cast<std::size_t>(random() % 500) : 256 * 1024;
      // Real threads run in rounds 0, 10, 20 and 30, which are even, so in these cases they work
      // with the large buffer. The random bytes and the boundary test below run them with small
      // ones.
      ExpectBlockScanAsOneByOne(log, settings, buffer,
                                std::string(c.name) + ", round " + std::to_string(round),
                                round % 10 == 0);
      // A failed expectation inside the helper does not stop this loop. Leaving at the first bad
      // log keeps the report to one input instead of repeating it for the rounds that follow.
      if (HasFailure()) return;
    }
  }
  // The s suffix keeps the NUL and everything after it in the string. CR stands there twice and so
  // is drawn twice as often as LF, which gives more lone and repeated CRs.
  const std::string alphabet = "\r\r\n\0\x1a*ab logged on off at 12/18/26 21:05 Node ANSI :"s;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int n = std::uniform_int_distribution<int>(0, 3000)(random);
    for (int i = 0; i < n; ++i) bytes += alphabet[random() % alphabet.size()];
    // Single characters drawn at random hardly ever spell "logged on" or a separator, so most
    // random logs never open a session. Every third round puts the bytes inside one that is
    // already open, so that they reach the event step too.
    if (round % 3 == 0) bytes = Log({kSep, kAnnOn, kAnnAnsi}) + bytes + Log({kAnnOff});
    ExpectBlockScanAsOneByOne(bytes, settings, 1 + static_cast<std::size_t>(random() % 300),
                              "random bytes, round " + std::to_string(round), round % 30 == 0);
    if (HasFailure()) return;
  }
}

TEST(LogScannerTest, BlockScanAsOneByOneAtEveryBufferBoundary) {
  // Each rule that ends a block of lines, and a keyword, a log-on line and a drive path cut
  // by the end of the buffer wherever it falls.
  const std::string bytes =
      Log({kSep, kAnnOn, kAnnAnsi, "Executed door: C:\\DOORS\\X.BAT", "Executed door: LORD",
           "Downloaded file A.ZIP"}) +
      "Entered\0 message\r\nUploaded X\nY\r\nNEW USER\r" +
      Log({"Entered message to ALL", kAnnOff, kSep, kBoOn, kBoAscii, "Browsed cd-rom 2", kBoOff}) +
      "\x1a" + Log({kSep, kAnnOn, kAnnOff});
  // Tries every size from one byte to one more than the whole log, so each position in the log is
  // the end of the buffer at some point, and the largest size holds everything at once.
  for (std::size_t buffer = 1; buffer <= bytes.size() + 1; ++buffer) {
    ExpectBlockScanAsOneByOne(bytes, ScanSettings(), buffer, "buffer " + std::to_string(buffer),
                              buffer % 25 == 0);
    if (HasFailure()) return;
  }
  // Fixes the result itself, since the loop above only shows that the scans agree with each other.
  // ANN ARBOR is listed once: the second session in that name comes after the Ctrl-Z, where the
  // log has already ended.
  EXPECT_EQ(Summary(Scan(bytes).CallerList),
            (std::vector<std::string>{"BO DIAZ 22:10 0", "ANN ARBOR 21:05 1"}));
}

// A tap that wants the first `wanted` lines, then no more.
class WantingTap : public ScanTap {
 public:
  explicit WantingTap(std::size_t wanted) : wanted_(wanted) {}
  void BeginScan(LineReader&) override {}
  void OnLine(std::string_view line, LineReader& reader) override {
    // The offset is recorded with the text, so the comparison also shows that the reader stood at
    // the right line when the tap was called.
    seen.push_back(std::string(line) + "@" + std::to_string(reader.line_offset()));
  }
  void EndScan(LineReader& reader) override { end = reader.offset(); }
  // ScanLines asks before each read. The answer turns false once enough lines have been seen and
  // stays false, since the list only grows.
  bool WantsLines() const override { return seen.size() < wanted_; }
  std::vector<std::string> seen;
  std::uint64_t end = 0;

 private:
  std::size_t wanted_;
};

TEST(LogScannerTest, BlockScanShowsTheTapTheLinesItWants) {
  const std::string bytes =
      Log({"Log opened", kSep, kBoOn, kBoAscii, kBoOff, kSep, kAnnOn, kAnnAnsi, kAnnOff, "after"});
  const Settings settings = ScanSettings();
  // The log has ten lines. With 0 wanted it is read in blocks from the start, with 10 the tap is
  // satisfied only at the last line, and with 11 never.
  for (std::size_t wanted = 0; wanted <= 11; ++wanted) {
    // The second tap never has enough, so it records every line and serves as the reference for
    // the first.
    WantingTap got(wanted), want(std::numeric_limits<std::size_t>::max());
    CallerLists got_lists = MakeCallerLists(settings), want_lists = MakeCallerLists(settings);
    CountingSpinner spinner;
    {
      MemorySource source(bytes);
      LineReader reader(source);
      LogScanner scanner(settings, got_lists);
      // Every line of this log ends in CR LF, so once the tap has enough the rest comes as blocks
      // and OnLine is not called again. That is why exactly the wanted lines are expected.
      ScanLines(reader, scanner, spinner, &got, 0);
    }
    {
      MemorySource source(bytes);
      LineReader reader(source);
      LogScanner scanner(settings, want_lists);
      ScanLines(reader, scanner, spinner, &want);
    }
    // Cuts the reference down to the wanted lines. The minimum matters for 11, where a plain
    // resize would add an empty eleventh entry.
    want.seen.resize(std::min(want.seen.size(), wanted));
    EXPECT_EQ(got.seen, want.seen) << wanted << " lines wanted";
    // However few lines the tap wanted, the scan must still read to the end of the log and call
    // EndScan there.
    EXPECT_EQ(got.end, bytes.size()) << wanted << " lines wanted";
    EXPECT_EQ(Summary(got_lists.CallerList), Summary(want_lists.CallerList))
        << wanted << " lines wanted";
  }
}

}  // namespace
}  // namespace kavlor
