/*
 * Runs the kavlor binary on boards with odd settings, encodings or logs and checks the warnings it
 * prints. Most tests are tables of WarningCase handed to CheckWarnings, which expects a run that
 * succeeds, writes its bulletin and prints exactly the listed warnings. The last two tests run
 * their own loops, because their runs may end with another exit status or must be repeated in the
 * same directory. Expected texts are matched literally, so a change of wording in the program has
 * to be made here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/board_logs.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// One session from yesterday and one from today, so the log is recent enough for cases that are
// not about its age.
const std::string kLog = Session("ANN ARBOR", LogDate(1)) + Session("BO DIAZ", LogDate(0));
// Ends inside [PCH_Bulletin]: keys appended directly belong to that section, and other keys need
// their own section header first.
const std::string kRequired = "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n";

// A board whose run finds something to warn about, and what the run must say and write.
struct WarningCase {
  const char* name;
  std::string ini;
  std::vector<std::string> warnings;  // every "Warning: " line of the output, in order
  // Cases are filled in by position and may stop early, which leaves the defaults from here on. To
  // set a later member, a case must spell out those before it, which is why kLog and "PCH.BBS"
  // recur in the tables.
  std::string log = kLog;
  std::string bulletin = "PCH.BBS";  // the caller bulletin the run must write
  std::string bulletin_holds = {};   // bytes that the bulletin must hold
};

// The names in a directory, sorted.
std::vector<std::string> Names(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, so only a sorted list can be compared
  // with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of output that start with "Warning: ".
std::vector<std::string> WarningLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Warning: ")) lines.push_back(line);
  }
  return lines;
}

// Runs the case's board and checks the warnings, the exit status and the bulletin.
void CheckWarnings(const WarningCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  dir.Write("KAVLOR.INI", c.ini);
  dir.Write("ACTIVITY.LOG", c.log);
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  // A warning alone does not change the exit status: the run still counts as a success.
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // Compares the whole list, so an extra, missing or reordered warning fails, and an empty list
  // demands a run without warnings.
  EXPECT_EQ(WarningLines(result.output), c.warnings) << result.output;
  std::string bulletin = dir.Read(c.bulletin);
  EXPECT_FALSE(bulletin.empty()) << c.bulletin << " must be written\n" << result.output;
  if (!c.bulletin_holds.empty()) {
    EXPECT_NE(bulletin.find(c.bulletin_holds), std::string::npos) << "the bulletin lacks the bytes";
  }
  // The warnings follow the last phase line, and redirected output carries no escapes.
  if (!c.warnings.empty()) {
    // If no phase line ends with "done.", rfind gives npos, the largest value, and the check below
    // fails rather than passing by accident.
    std::size_t last_done = result.output.rfind("done.\n");
    EXPECT_LT(last_done, result.output.find("Warning: ")) << result.output;
  }
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
}

TEST(WarningsTest, SettingsUsedOtherThanWritten) {
  // Values that cannot be used are replaced and the run goes on: 500 new users become 100,
  // "fifteen" callers become 1. Values with blanks at either end are quoted in the warning so that
  // the blank can be seen. In the last case the blank is part of the file name, so the bulletin is
  // looked for as "PCH.BBS ".
  const WarningCase cases[] = {
      {"a clean INI warns of nothing", kRequired + "[PCH_Options]\r\nTitleFG=Yellow\r\n", {}},
      {"misspelt colour",
       kRequired + "[PCH_Options]\r\nTitleFG=Yelow\r\n",
       {"Warning: TitleFG=Yelow is no colour name (Yellow?); black is used."}},
      {"blank before a colour",
       kRequired + "[PCH_Options]\r\nTitleFG= Yellow\r\n",
       {"Warning: TitleFG=\" Yellow\" has blanks around the colour name; black is used."}},
      {"words for a number, a number too large",
       kRequired + "[PCH_Options]\r\nNumCallers=fifteen\r\n[NU_Options]\r\nNumNewUsers=500\r\n",
       {"Warning: NumCallers=fifteen is no number; 1 is used.",
        "Warning: NumNewUsers=500 is more than 100; 100 is used."}},
      {"no table layout",
       kRequired + "Format=4\r\n",
       {"Warning: Format=4 is not from 1 to 3: the caller table is written with empty rows."}},
      {"a blank after the bulletin's name",
       "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS \r\n",
       {"Warning: OutputFile=\"PCH.BBS \" ends with a blank, which is part of the file name."},
       kLog,
       "PCH.BBS "},
  };
  for (const WarningCase& c : cases) CheckWarnings(c);
}

TEST(WarningsTest, IniLinesThatNoLookupReadsAsMeant) {
  // A lookup matches the beginning of a line, so the search for Skip1 stops at Skip10=ANN ARBOR
  // when that line stands first. The order of the two lines is therefore what the second case
  // tests.
  const WarningCase cases[] = {
      {"misspelt keys",
       kRequired + "TitelText=Welcome\r\n[PCH_Options]\r\nNumCaller=15\r\n",
       {"Warning: TitelText=Welcome in [PCH_Bulletin] is no setting (TitleText?); it is not read.",
        "Warning: NumCaller=15 in [PCH_Options] is no setting (NumCallers?); it is not read."}},
      {"a longer key first",
       kRequired + "Skip10=ANN ARBOR\r\nSkip1=SYSOP\r\n",
       {"Warning: Skip10=ANN ARBOR in [PCH_Bulletin] also answers Skip1 (a key only has to begin "
        "a line); put Skip1= first."}},
  };
  for (const WarningCase& c : cases) CheckWarnings(c);
}

// The UTF-8 glyphs that code page 437 draws for the bytes 0x01 to 0x1F and 0x7F.
std::string ControlGlyphs() {
  return "\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B"
         "\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F"
         "\u2194\u25B2\u25BC\u2302";
}

TEST(WarningsTest, IniFilesOfOtherEditors) {
  const WarningCase cases[] = {
      {"LF line ends", "[PCH_Bulletin]\nLogFile=ACTIVITY.LOG\nOutputFile=PCH.BBS\n", {}},
      // Two lines appended with echo to a DOS file once read as one: the title ran into the next.
      {"lines appended with echo",
       kRequired + "TitleText=Last Callers\n" + "FirstLine=@X0F\n",
       {},
       kLog,
       "PCH.BBS",
       " Last Callers \xC4"},
      {"UTF-8 texts become code page 437",
       "\xEF\xBB\xBF" + kRequired + "TitleText=Caf\xC3\xA9\r\n",
       {},
       kLog,
       "PCH.BBS",
       "Caf\x82"},
      {"UTF-8 check mark, a glyph of a control byte",
       kRequired + "[PCH_Options]\r\nCheckMarkSymbol=\xE2\x99\xA6\r\n",
       {"Warning: CheckMarkSymbol in [PCH_Options] holds U+2666, whose code page 437 byte is a "
        "control byte; \"?\" is used."},
       Session("ANN ARBOR", LogDate(1), "ANN ARBOR Read Bulletin #1\r\n"),
       "PCH.BBS",
       "ANS" + std::string(12, ' ') + " ?"},
      {"UTF-8 glyphs of all 32 control bytes",
       kRequired + "TitleText=" + ControlGlyphs() + "\r\n",
       {"Warning: TitleText in [PCH_Bulletin] holds U+263A, U+263B, U+2665 and more, whose code "
        "page 437 bytes are control bytes; \"?\" is used."},
       kLog,
       "PCH.BBS",
       " " + std::string(32, '?') + " "},
      {"a code page 437 file given a UTF-8 line",
       kRequired + "TitleText=Caf\xC3\xA9\r\n[PCH_Options]\r\nCheckMarkSymbol=\xFB\r\n",
       {"Warning: KAVLOR.INI mixes UTF-8 characters with bytes that are no UTF-8, so it is read as "
        "code page 437; save it all in one of the two. Line 6 (CheckMarkSymbol=\xE2\x88\x9A) holds "
        "the first byte that is no UTF-8."},
       kLog,
       "PCH.BBS",
       "Caf\xC3\xA9"},
      {"a character code page 437 lacks",
       kRequired + "TitleText=Snow \xE2\x98\x83\r\n",
       {"Warning: TitleText in [PCH_Bulletin] holds U+2603, which code page 437 lacks; \"?\" is "
        "used."},
       kLog,
       "PCH.BBS",
       "Snow ?"},
  };
  for (const WarningCase& c : cases) CheckWarnings(c);
}

TEST(WarningsTest, LogsWithoutASession) {
  // Shared by the LF-only case and the case without a separator, so that a valid "logged on" line
  // is present in both and is not what the warning is about.
  const std::string on = "ANN logged on at " + LogDate(0) + " 21:05 at 2400 baud on Node 1";
  // The first three logs each lack one thing that a session needs, and each gets its own
  // explanation. The fourth does hold a session, but one 30 days old, outside the 7 days to keep.
  // CheckWarnings also demands a bulletin that is not empty, even when there is no caller to list.
  const WarningCase cases[] = {
      {"LF line ends",
       kRequired,
       {"Warning: ACTIVITY.LOG holds no caller session: its lines end with LF only, so it reads "
        "as one line; the BBS ends each line with CR LF."},
       std::string(40, '*') + "\n" + on + "\nANN logged off at 21:47\n"},
      {"no logged on line",
       kRequired,
       {"Warning: ACTIVITY.LOG holds no caller session: no \"logged on\" line follows a line of "
        "40 \"*\"."},
       kSeparatorLine + "ANN called\r\n"},
      {"no separator",
       kRequired,
       {"Warning: ACTIVITY.LOG holds no caller session: no line of 40 \"*\" starts a session."},
       on + "\r\nANN logged off at 21:47\r\n"},
      {"a trim that keeps nothing",
       kRequired + "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n",
       {"Warning: Log not trimmed: ACTIVITY.LOG has no session of the last 7 days; nothing was "
        "dropped"},
       Session("OLD CALLER", LogDate(30))},
  };
  for (const WarningCase& c : cases) CheckWarnings(c);
}

// A board that was quiet for longer than DaysToKeep: the trim would keep nothing, so the log
// stays whole, night after night, and says so; where the log also has lines that end with LF
// only, that refusal is the one reported.
TEST(WarningsTest, ATrimThatWouldKeepNothingLeavesTheLogWhole) {
  // Both sessions lie outside the 14 days to keep, the newer one by a single day.
  const std::string quiet =
      Session("OLD CALLER", LogDate(20)) + Session("LAST CALLER", LogDate(15));
  static const struct {
    const char* name;
    std::string log;
    int exit_status;
    std::string line;
  } cases[] = {
      {"quiet over the holidays", quiet, 0,
       "Trimming the log file ... skipped.\nWarning: Log not trimmed: ACTIVITY.LOG has no "
       "session of the last 14 days; nothing was dropped\n"},
      {"quiet, with lines that end with LF only", quiet + "NODE 2 LINE\nNODE 3 LINE\n", 2,
       "Trimming the log file ... \nLog not trimmed: ACTIVITY.LOG has lines that end with LF only; "
       "nothing was dropped\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The directory is set up once per case and not between nights, so the second run meets
    // whatever the first one left. No RunLog is set, which is why the list of files below has
    // none.
    dir.Write("KAVLOR.INI", kRequired + "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=14\r\n");
    dir.Write("ACTIVITY.LOG", c.log);
    // The next night's run finds the same log, not a missing one.
    for (int night = 1; night <= 2; ++night) {
      ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
      EXPECT_EQ(result.exit_status, c.exit_status) << c.name << ", night " << night << "\n"
                                                   << result.output;
      // The expected text spans a line end, so the message must follow the trim's phase line
      // directly. Old sessions alone give a warning and status 0; lines with LF only give an error
      // without the "Warning: " prefix and status 2.
      EXPECT_NE(result.output.find(c.line), std::string::npos)
          << c.name << ", night " << night << "\n"
          << result.output;
      EXPECT_EQ(dir.Read("ACTIVITY.LOG"), c.log) << c.name << ", night " << night;
      // The exact list shows that the lock file remains after a run and that no temporary or
      // backup file does. The dot sorts before the capital letters.
      EXPECT_EQ(Names(dir.path()),
                (std::vector<std::string>{".ACTIVITY.LOG.kavlor-lock", "ACTIVITY.LOG", "KAVLOR.INI",
                                          "PCH.BBS"}))
          << c.name << ", night " << night;
    }
  }
}

TEST(WarningsTest, ARunThatEndsEarlyStillNamesWhatItFound) {
  // NumNewUsers=40000 exceeds 32767 and ends the run, whereas 500 in the earlier test is lowered
  // to 100 with a warning. In the second case the unknown key is reported before the colour,
  // although TitleFG stands above it in the INI.
  static const struct {
    const char* name;
    std::string ini;
    int exit_status;
    std::string lines;  // the message and the warnings after it, each ended by a line end
  } cases[] = {
      {"a misspelt required key",
       "[PCH_Bulletin]\r\nLogFlie=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n", 1,
       "Sorry, you must specify 'LogFile' in the KAVLOR.INI file ...\n"
       "Warning: LogFlie=ACTIVITY.LOG in [PCH_Bulletin] is no setting (LogFile?); it is not "
       "read.\n"},
      {"a number out of range after a misspelt key",
       kRequired + "[PCH_Options]\r\nTitleFG=Yelow\r\nNumNewUser=1\r\n[NU_Options]\r\n"
                   "NumNewUsers=40000\r\n",
       2,
       "Overflow while reading setting NumNewUsers (the largest is 32767)\n"
       "Warning: NumNewUser=1 in [PCH_Options] is no setting (NumNewUsers in [NU_Options]?); it "
       "is not read.\n"
       "Warning: TitleFG=Yelow is no colour name (Yellow?); black is used.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("KAVLOR.INI", c.ini);
    dir.Write("ACTIVITY.LOG", kLog);
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    // Searches for the message and its warnings as one string, so nothing may be printed between
    // them and their order is fixed.
    EXPECT_NE(result.output.find(c.lines), std::string::npos) << c.name << "\n" << result.output;
  }
}

}  // namespace
}  // namespace kavlor::testing
