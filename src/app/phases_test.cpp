/*
 * Drives the scan, bulletin and trim phases one at a time over files in a temporary directory,
 * with a console that records text and spinner steps. PhaseSettings points the settings into that
 * directory, and EndOf turns a RunEnded into text, so that success and failure compare as strings.
 * The tests hold each phase to two promises: its file ends up with the expected bytes, and "done."
 * appears only after success. Trimming has an order of its own, since the TrimCopy must first ride
 * along a ScanPhase as its tap.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run.h"
#include "bulletin/caller_bulletin.h"
#include "bulletin/new_user_bulletin.h"
#include "doubles/counting_spinner.h"
#include "doubles/recording_console.h"
#include "log/session_record.h"
#include "testing/temp_dir.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

// Parentheses matter here: with braces this would be the two characters 40 and '*' instead of
// forty stars.
const std::string kSeparator(40, '*');

// The lines joined as the BBS writes them, each ended with CR LF.
std::string Log(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Four lines, a count the tests below rely on. It must stay below kSeparator, because objects at
// namespace scope are initialised in the order of their definitions.
const std::string kOneSession =
    Log({kSeparator, "ANN ARBOR logged on at 12/18/26 21:05 at 14400 baud on Node 2",
         "ANN ARBOR selected ANSI graphics mode", "ANN ARBOR logged off at 21:47"});

Settings PhaseSettings(const testing::TempDir& dir) {
  Settings settings;
  settings.LogFile = dir.File("ACTIVITY.LOG");
  settings.OutputFile = dir.File("PCH.BBS");
  settings.NewUserBulletinFile = dir.File("NEWUSER.BBS");
  settings.CreateNewUserBulletin = true;
  settings.NumCallers = 2;
  settings.NumNewUsers = 2;
  return settings;
}

// How a phase ended: "" when it returned, else the failure's message and where it arose.
template <typename Phase>
std::string EndOf(Phase phase) {
  try {
    phase();
  } catch (const RunEnded& end) {
    return end.message() + " while " + end.where();
  }
  return {};
}

TEST(ScanPhaseTest, StatusLineSpinsPerLineAndLeavesTheLog) {
  testing::TempDir dir;
  std::string bytes = "Log opened\r\n" + kOneSession + "trailing";
  Settings settings = PhaseSettings(dir);
  dir.Write("ACTIVITY.LOG", bytes);
  testing::RecordingConsole console;
  StatusLine status(console);
  CallerLists lists = ScanPhase({}, settings, status, nullptr);
  EXPECT_EQ(TrimBlanks(lists.CallerList[0].Name.view()), "ANN ARBOR");
  EXPECT_EQ(console.text(), "Reading from " + settings.LogFile + " ... done.\n");
  // One line before the session, its four lines, and the last one without a line end: 1 + 4 + 1 =
  // 6.
  EXPECT_EQ(console.spins(), 6);
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), bytes);
}

// Fails on the line it is told to, as a trim copy that runs out of disk would.
class FailingTap : public ScanTap {
 public:
  explicit FailingTap(int fail_on) : fail_on_(fail_on) {}
  void BeginScan(LineReader&) override {}
  void OnLine(std::string_view, LineReader&) override {
    // The count goes up before the comparison, so lines are numbered from 1 and a fail_on_ of 0
    // never matches. With 3, the separator and the logon line pass and the graphics mode line
    // fails.
    if (++lines_ == fail_on_) Fail(msg::kDiskFull);
  }
  void EndScan(LineReader&) override {}

 private:
  int fail_on_;
  int lines_ = 0;
};

TEST(ScanPhaseTest, FailureNamesTheLogAndWritesNoDone) {
  static const struct {
    const char* name;
    bool log_present;
    int fail_on;  // 0: the tap never fails
    const char* want_message;
    const char* want_where;
  } cases[] = {
      {"missing log", false, 0, "Path not found", "opening "},
      {"tap fails on the third line", true, 3, "Disk full", "reading the log "},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    Settings settings = PhaseSettings(dir);
    // The directory is missing too, not just the file, which is what makes the failure "Path not
    // found".
    if (!c.log_present) settings.LogFile = dir.File("NODIR") + "/ACTIVITY.LOG";
    if (c.log_present) dir.Write("ACTIVITY.LOG", kOneSession);
    testing::RecordingConsole console;
    StatusLine status(console);
    FailingTap tap(c.fail_on);
    std::string end = EndOf([&] { ScanPhase({}, settings, status, &tap); });
    // The innermost place is the one reported. ScanPhase has already set "reading the log", yet a
    // failed open reads "opening ... for reading"; a failing tap has no place of its own and gets
    // the scan's.
    std::string want_end =
        std::string(c.want_message) + " while " + c.want_where + settings.LogFile;
    if (!c.log_present) want_end += " for reading";
    EXPECT_EQ(end, want_end) << c.name;
    EXPECT_EQ(console.text().find("done."), std::string::npos) << c.name;
    // The place must be undone as the exception passes, or a later failure would be reported under
    // this log's name.
    EXPECT_EQ(CurrentWhere(), "") << c.name;
    if (c.log_present) {
      EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kOneSession) << c.name;
    }
  }
}

TEST(BulletinPhaseTest, EachBulletinReplacesItsFileUnderItsStatusLine) {
  static const struct {
    const char* name;
    bool new_user;
    const char* title;
    int spins;  // one per caller entry, or per new-user entry up to the first blank
  } cases[] = {
      {"caller history", false, "'Previous Caller History'", 2},
      {"new users", true, "'New User' bulletin", 2},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    Settings settings = PhaseSettings(dir);
    const Text& path = c.new_user ? settings.NewUserBulletinFile : settings.OutputFile;
    // Old content that is long and unlike a bulletin, so that any of it left behind makes the byte
    // comparison fail.
    dir.Write(c.new_user ? "NEWUSER.BBS" : "PCH.BBS", std::string(5000, 'x'));
    CallerLists lists = MakeCallerLists(settings);
    // Only the first of the two entries is filled. The caller history still steps for both, and
    // the new users' count of 2 includes the blank entry that ends the list.
    SetFixed(lists.CallerList[0].Name, "ANN ARBOR");
    SetFixed(lists.NewUserList[0].Name, "ANN ARBOR");
    testing::RecordingConsole console;
    StatusLine status(console);
    // The expected bytes come from the same writer, so this checks how the phase replaces the file
    // and not what a bulletin looks like. The separate spinner keeps these steps out of the
    // console's count.
    MemorySink want;
    testing::CountingSpinner spinner;
    if (c.new_user) {
      NewUserBulletinPhase({}, settings, lists, status);
      WriteNewUserBulletin(want, settings, lists.NewUserList, spinner);
    } else {
      CallerBulletinPhase({}, settings, lists, status);
      WriteCallerBulletin(want, settings, lists.CallerList, spinner);
    }
    EXPECT_EQ(dir.Read(c.new_user ? "NEWUSER.BBS" : "PCH.BBS"), want.bytes()) << c.name;
    EXPECT_EQ(console.text(), "Creating " + std::string(c.title) + " (" + path + ") ... done.\n")
        << c.name;
    EXPECT_EQ(console.spins(), c.spins) << c.name;
  }
}

TEST(BulletinPhaseTest, MissingDirectoryEndsThePhaseWithoutDone) {
  for (bool new_user : {false, true}) {
    testing::TempDir dir;
    Settings settings = PhaseSettings(dir);
    settings.OutputFile = dir.File("NODIR") + "/PCH.BBS";
    settings.NewUserBulletinFile = dir.File("NODIR") + "/NEWUSER.BBS";
    CallerLists lists = MakeCallerLists(settings);
    testing::RecordingConsole console;
    StatusLine status(console);
    std::string end = EndOf([&] {
      if (new_user) NewUserBulletinPhase({}, settings, lists, status);
      if (!new_user) CallerBulletinPhase({}, settings, lists, status);
    });
    const Text& path = new_user ? settings.NewUserBulletinFile : settings.OutputFile;
    EXPECT_EQ(end, "Path not found while opening " + path + " for writing") << path;
    EXPECT_EQ(console.text().find("done."), std::string::npos) << path;
    // A failed phase must not create the missing directory either.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NODIR")) << path;
  }
}

TEST(TrimLogPhaseTest, DoneOnlyOnceTheLogIsReplaced) {
  static const struct {
    const char* name;
    bool shorten_log;  // the log loses bytes between the scan and the phase
    const char* want_console;
  } cases[] = {
      {"log replaced", false,
       "Trimming the log file ... done.\nKept 4 lines from 12/18/26 on; dropped 0 lines (0 KB).\n"},
      {"log shortened meanwhile", true, "Trimming the log file ... "},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    Settings settings = PhaseSettings(dir);
    settings.TrimLog = true;
    dir.Write("ACTIVITY.LOG", kOneSession);
    // The session is from 12/18/26, one day before this date, so the trim keeps all four lines and
    // the log stays the same byte for byte.
    TrimCopy trim({}, settings, CalendarDate{12, 19, 2026});
    testing::RecordingConsole console;
    StatusLine status(console);
    // The scan feeds the log's lines to trim; TrimLogPhase then works from what trim gathered
    // here.
    ScanPhase({}, settings, status, &trim);
    // One byte is less than the scan has read, so the copy no longer fits the log and the phase
    // must fail instead of replacing it.
    if (c.shorten_log) dir.Write("ACTIVITY.LOG", "x");
    testing::RecordingConsole trim_console;
    std::string end = EndOf([&] {
      TrimLogPhase(trim, {}, settings, trim_console, CalendarDate{12, 19, 2026});
    });
    EXPECT_EQ(trim_console.text(), c.want_console) << c.name;
    EXPECT_EQ(end.empty(), !c.shorten_log) << c.name << ": " << end;
    if (!c.shorten_log) {
      EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kOneSession) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
