#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/board_logs.h"
#include "testing/json_schema.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

using namespace std::chrono_literals;

// The banner as a redirected console shows it: three rows of the box in UTF-8.
constexpr std::string_view kBannerTop = "\xE2\x96\x88\xE2\x96\x80\xE2\x96\x80";
constexpr std::string_view kBannerMiddle =
    "  Kavlor 1.00 \xE2\x96\xA0 Orlamo Previous Caller History";

const std::string kMinimalIni = "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n";
const std::string kOneSessionLog =
    "****************************************\r\n"
    "PAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
    "User selected ANSI graphics mode\r\n"
    "PAT EXAMPLE logged off at 21:47\r\n";

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::vector<std::string> args;
  int exit_status;
  std::vector<std::string> output_has;
};

TEST(RunTest, CommandLineAndStartUp) {
  static const Case cases[] = {
      {"missing INI",
       {},
       {},
       1,
       {std::string(kBannerTop), std::string(kBannerMiddle),
        "\n\nError: Initialization file KAVLOR.INI does not exist.\n"}},
      {"empty INI",
       {{"KAVLOR.INI", ""}},
       {},
       1,
       {"Error: Initialization file KAVLOR.INI does not exist.\n"}},
      {"INI path upper-cased, found case-blind",
       {{"kav.ini", "[PCH_Bulletin]\r\n"}},
       {"  kav.ini"},
       1,
       {"Reading KAV.INI file ... Sorry, you must specify 'LogFile' in the KAV.INI file ...\n"}},
      {"path with a forbidden character", {}, {"A<B.INI"}, 2, {"\nBad file name"}},
      {"directory of the INI missing", {}, {"NOWHERE/KAV.INI"}, 2, {"\nPath not found"}},
      {"missing log",
       {{"KAVLOR.INI", kMinimalIni}},
       {},
       1,
       {"Reading KAVLOR.INI file ... \n\nError: Log file ACTIVITY.LOG does not exist.\n"}},
      {"empty log",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", ""}},
       {},
       1,
       {"\n\nError: Log file ACTIVITY.LOG does not exist.\nACTIVITY.LOG is there, but empty: the "
        "BBS "
        "has written nothing to it since it was made or emptied.\n"}},
      {"normal run",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       {},
       0,
       {"Reading KAVLOR.INI file ... done.\n", "Reading from ACTIVITY.LOG ... done.\n",
        "Creating 'Previous Caller History' (PCH.BBS) ... done.\n"}},
      {"version", {}, {"--version"}, 0, {"kavlor 1.00\n"}},
      {"help lists every option",
       {},
       {"--help"},
       0,
       {"Usage: kavlor [-q] [INI-FILE]", "-q, --quiet", "--show FILE", "--ansi FILE [OUT]",
        "--html FILE [TITLE]", "-h, --help", "--version"}},
      {"short help", {}, {"-h"}, 0, {"Usage: kavlor [-q] [INI-FILE]"}},
      {"unknown option",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       {"-x"},
       2,
       {"kavlor: unknown option '-x' (kavlor --help lists the options)\n"}},
      {"a file named like an option is the INI file",
       {{"-B.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       {"-b.ini"},
       0,
       {"Reading -B.INI file ... done.\n"}},
      {"options after the INI path",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       {"KAVLOR.INI", "--quiet"},
       2,
       {"kavlor: options come before the INI file: kavlor --quiet KAVLOR.INI\n"}},
#ifndef _WIN32
      // The spelling typed wins only where it names a file as typed; found in another
      // spelling, it gives way to the lookup of the path shown. (Two directories whose names
      // differ only in case need a file system that tells them apart.)
      {"INI path typed in a spelling that no file has",
       {{"CONF/kav.ini", kMinimalIni},
        {"conf/KAV.INI", "[PCH_Bulletin]\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       {"conf/kav.ini"},
       0,
       {"Reading CONF/KAV.INI file ... done.\n"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::create_directories((dir.path() / name).parent_path());
      dir.Write(name, bytes);
    }
    ProcessResult result = RunProcess(KavlorBinary(), c.args, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    for (const std::string& want : c.output_has) {
      EXPECT_NE(result.output.find(want), std::string::npos) << "wanted: " << want << "\ngot:\n"
                                                             << result.output;
    }
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(dir.Read(name), bytes) << name << " must stay as it was";
    }
    // A redirected console never carries escape sequences, spinner characters or the bell.
    EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
    EXPECT_EQ(result.output.find('\a'), std::string::npos);
  }
}

#ifndef _WIN32
// These runs go through a POSIX shell, for its redirections and its environment settings.
// Redirected, the phase lines go to standard output and what needs the sysop to standard
// error, so a nightly job can keep or mail them apart.
TEST(RunTest, FailuresGoToStandardErrorPhaseLinesToStandardOutput) {
  static const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int exit_status;
    const char* want_out;  // standard output, whole
    const char* want_err;  // standard error, whole
  } cases[] = {
      {"normal run",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       0,
       "Reading KAVLOR.INI file ... done.\nReading from ACTIVITY.LOG ... done.\n"
       "Creating 'Previous Caller History' (PCH.BBS) ... done.\n",
       ""},
      {"missing log",
       {{"KAVLOR.INI", kMinimalIni}},
       1,
       "Reading KAVLOR.INI file ... \n\n",
       "Error: Log file ACTIVITY.LOG does not exist.\n"},
      {"bulletin in a missing directory",
       {{"KAVLOR.INI", "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=NODIR\\PCH.BBS\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       2,
       "Reading KAVLOR.INI file ... done.\nReading from ACTIVITY.LOG ... done.\n"
       "Creating 'Previous Caller History' (NODIR\\PCH.BBS) ... \n",
       "Path not found while opening NODIR\\PCH.BBS for writing\n"},
      {"a warning",
       {{"KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nTitleFG=Yelow\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       0,
       "Reading KAVLOR.INI file ... done.\nReading from ACTIVITY.LOG ... done.\n"
       "Creating 'Previous Caller History' (PCH.BBS) ... done.\n",
       "Warning: TitleFG=Yelow is no colour name (Yellow?); black is used.\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    ProcessResult result =
        RunProcess("/bin/sh", {"-c", "'" + KavlorBinary() + "' >out.txt 2>err.txt"}, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name;
    std::string out = dir.Read("out.txt");
    // The banner comes first on standard output; what follows it is compared whole.
    std::size_t after_banner = out.find("\n\n");
    ASSERT_NE(after_banner, std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.substr(after_banner + 2), c.want_out) << c.name;
    EXPECT_EQ(dir.Read("err.txt"), c.want_err) << c.name;
  }
}

// A quiet run, as from cron: nothing at all when all is well, so cron mails nothing; the
// failure alone, on standard error, when something needs the sysop.
TEST(RunTest, QuietRunPrintsOnlyWhatNeedsTheSysop) {
  static const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int exit_status;
    const char* want_err;
  } cases[] = {
      {"all well", {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}}, 0, ""},
      {"a warning",
       {{"KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nTitleFG=Yelow\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       0,
       "Warning: TitleFG=Yelow is no colour name (Yellow?); black is used.\n"},
      {"missing log",
       {{"KAVLOR.INI", kMinimalIni}},
       1,
       "Error: Log file ACTIVITY.LOG does not exist.\n"},
      {"bulletin in a missing directory",
       {{"KAVLOR.INI", "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=NODIR/PCH.BBS\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       2,
       "Path not found while opening NODIR/PCH.BBS for writing\n"},
  };
  for (const char* option : {"-q", "--quiet"}) {
    for (const auto& c : cases) {
      TempDir dir;
      for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
      ProcessResult result = RunProcess(
          "/bin/sh", {"-c", "'" + KavlorBinary() + "' " + option + " >out.txt 2>err.txt"},
          dir.path());
      EXPECT_EQ(result.exit_status, c.exit_status) << option << ", " << c.name;
      EXPECT_EQ(dir.Read("out.txt"), "") << option << ", " << c.name;
      EXPECT_EQ(dir.Read("err.txt"), c.want_err) << option << ", " << c.name;
    }
  }
}

// A check reads the board as a run would and says what a run would meet, writing nothing.
TEST(RunTest, CheckSaysWhatARunWouldMeetAndWritesNothing) {
  static const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int exit_status;
    std::vector<std::string> want_err;  // lines of standard error
    const char* want_out_line;          // a line of standard output, or nullptr
  } cases[] = {
      {"a board in order",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       0,
       {},
       "The board is ready: nothing stands in the way of a run."},
      {"only warnings",
       {{"KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nNumCaller=15\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       3,
       {"Warning: NumCaller=15 in [PCH_Options] is no setting (NumCallers?); it is not read."},
       nullptr},
      {"a misspelt section, whose settings would not be read",
       {{"KAVLOR.INI", kMinimalIni + "[NU_Option]\r\nNumNewUsers=8\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       3,
       {"Warning: [NU_Option] is no section of Kavlor ([NU_Options]?); the lines under it are "
        "not read."},
       nullptr},
      {"a bulletin that cannot be written",
       {{"KAVLOR.INI",
         "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=NODIR\\PCH.BBS\r\n"
         "[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\n"
         "NewUserBulletinFile=NEWUSER.BBS\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       2,
       {"Problem: OutputFile=NODIR\\PCH.BBS (written): Path not found"},
       nullptr},
      {"a required setting missing",
       {{"KAVLOR.INI", "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       1,
       {"Sorry, you must specify 'OutputFile' in the KAVLOR.INI file ..."},
       nullptr},
      {"trimming that would keep nothing",
       {{"KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nTrimLog=Yes\r\n"},
        {"ACTIVITY.LOG", kOneSessionLog}},
       3,
       {"Warning: ACTIVITY.LOG has no session of the last 7 days (DaysToKeep=7): a run leaves "
        "it whole, as a trim would keep nothing."},
       nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
    ProcessResult result = RunProcess(
        "/bin/sh", {"-c", "'" + KavlorBinary() + "' --check >out.txt 2>err.txt"}, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name;
    std::string out = dir.Read("out.txt");
    std::string err = dir.Read("err.txt");
    for (const std::string& line : c.want_err) {
      EXPECT_NE(("\n" + err).find("\n" + line + "\n"), std::string::npos) << c.name << "\n" << err;
    }
    if (c.want_err.empty()) {
      EXPECT_EQ(err, "") << c.name;
    }
    if (c.want_out_line != nullptr) {
      EXPECT_NE(out.find(std::string("\n") + c.want_out_line + "\n"), std::string::npos)
          << c.name << "\n"
          << out;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), c.files.size() + 2) << c.name << ": the check wrote a file";
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(dir.Read(name), bytes) << c.name;
  }
}

// A board that runs in an emulator keeps its DOS paths: [Drives] (or KAVLOR_DRIVES for the INI
// path itself) says where each drive lies, and an INI saved by a Linux editor reads the same.
TEST(RunTest, DrivePathsOfABoardInAnEmulator) {
  static const struct {
    const char* name;
    bool drives_entry;     // the INI maps C: onto the board's directory
    bool drives_variable;  // KAVLOR_DRIVES maps it
    const char* command;   // after the binary's path, in a shell in the test's directory
    int exit_status;
    const char* want_line;  // a line of the output
    bool bulletin_written;
  } cases[] = {
      {"INI with LF line ends and C: paths", true, false, " dos/orlamo/kavlor.ini", 0,
       "Reading from C:\\ORLAMO\\ACTIVITY.LOG ... done.", true},
      {"INI path on C: through KAVLOR_DRIVES", true, true, " 'C:\\ORLAMO\\KAVLOR.INI'", 0,
       "Reading C:\\ORLAMO\\KAVLOR.INI file ... done.", true},
      {"no [Drives] entry for C:", false, false, " dos/orlamo/kavlor.ini", 2,
       "Path not found while looking for C:\\ORLAMO\\ACTIVITY.LOG (/ORLAMO/ACTIVITY.LOG; no "
       "[Drives] entry for C:)",
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string dos = (dir.path() / "dos").string();
    std::string ini =
        "[PCH_Bulletin]\nLogFile=C:\\ORLAMO\\ACTIVITY.LOG\n"
        "OutputFile=C:\\ORLAMO\\PCH.BBS\n";
    if (c.drives_entry) ini += "[Drives]\nC=" + dos + "\n";
    std::filesystem::create_directories(dir.path() / "dos" / "orlamo");
    dir.Write("dos/orlamo/kavlor.ini", ini);
    dir.Write("dos/orlamo/activity.log", kOneSessionLog);
    ProcessResult result =
        RunProcess("/bin/sh",
                   {"-c", (c.drives_variable ? "KAVLOR_DRIVES='C=" + dos + "' '" : "'") +
                              KavlorBinary() + "'" + c.command},
                   dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find(std::string("\n") + c.want_line + "\n"), std::string::npos)
        << c.name << "\n"
        << result.output;
    EXPECT_EQ(std::filesystem::exists(dir.path() / "dos" / "orlamo" / "PCH.BBS"),
              c.bulletin_written)
        << c.name;
  }
}

// The [Drives] lines a sysop writes by hand: the forms that are read, and a warning that says
// what was expected for a line that is not.
TEST(RunTest, DrivesLinesAsASysopWritesThem) {
  static const struct {
    const char* name;
    const char* drives_line;  // "HOME" stands for the test's home directory
    int exit_status;
    const char* want_line;  // a line of the output
  } cases[] = {
      {"blanks around the =", "C = HOME/dos", 0, "Reading from C:\\ORLAMO\\ACTIVITY.LOG ... done."},
      {"a colon after the letter", "C:=HOME/dos", 0,
       "Reading from C:\\ORLAMO\\ACTIVITY.LOG ... done."},
      {"the home directory as the emulator writes it", "C=~/dos", 0,
       "Reading from C:\\ORLAMO\\ACTIVITY.LOG ... done."},
      {"the emulator's mount line", "mount C ~/dos", 2,
       "Warning: mount C ~/dos in [Drives] is the emulator's mount line; write it as C=~/dos."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string home = dir.path().string();
    std::string line = c.drives_line;
    if (std::size_t at = line.find("HOME"); at != std::string::npos) line.replace(at, 4, home);
    std::filesystem::create_directories(dir.path() / "dos" / "orlamo");
    dir.Write("dos/orlamo/kavlor.ini",
              "[PCH_Bulletin]\nLogFile=C:\\ORLAMO\\ACTIVITY.LOG\nOutputFile=C:\\ORLAMO\\PCH.BBS\n"
              "[Drives]\n" +
                  line + "\n");
    dir.Write("dos/orlamo/activity.log", kOneSessionLog);
    ProcessResult result =
        RunProcess("/bin/sh", {"-c", "HOME='" + home + "' '" + KavlorBinary() + "' kavlor.ini"},
                   dir.path() / "dos" / "orlamo");
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find(std::string("\n") + c.want_line + "\n"), std::string::npos)
        << c.name << "\n"
        << result.output;
  }
}
#endif

#ifndef _WIN32
// A first run without an INI file names the example's, where the package (or the zip) put it
// beside the program.
TEST(RunTest, MissingIniNamesTheInstalledExample) {
  static const struct {
    const char* name;
    const char* program;  // under the test's directory
    const char* example;  // the example INI file there, or "" for none
  } cases[] = {
      {"installed by the package", "usr/bin/kavlor", "usr/share/doc/kavlor/examples/KAVLOR.INI"},
      {"unpacked from the zip", "kavlor/kavlor", "kavlor/examples/KAVLOR.INI"},
      {"a build without the example beside it", "build/kavlor", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::path program = dir.path() / c.program;
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(KavlorBinary(), program);
    std::string example = std::string(c.example).empty() ? "" : (dir.path() / c.example).string();
    if (!example.empty()) {
      std::filesystem::create_directories(std::filesystem::path(example).parent_path());
      WriteFileBytes(example, "[PCH_Bulletin]\r\n");
    }
    std::filesystem::create_directories(dir.path() / "empty");
    ProcessResult result = RunProcess(program.string(), {}, dir.path() / "empty");
    EXPECT_EQ(result.exit_status, 1) << c.name << "\n" << result.output;
    const std::string line = "Error: Initialization file KAVLOR.INI does not exist.\n";
    if (example.empty()) {
      EXPECT_NE(result.output.find(line), std::string::npos) << c.name << "\n" << result.output;
      EXPECT_EQ(result.output.find("example"), std::string::npos) << c.name << "\n"
                                                                  << result.output;
    } else {
      EXPECT_NE(result.output.find(line + "The example board's INI file to start from: " + example +
                                   "\n"),
                std::string::npos)
          << c.name << "\n"
          << result.output;
    }
    // A path named on the command line is the sysop's choice: no example is offered.
    EXPECT_EQ(RunProcess(program.string(), {"MY.INI"}, dir.path() / "empty").output.find("example"),
              std::string::npos)
        << c.name;
  }
}

// The display options read a board's DOS paths through the drives of its runs, and a board's
// INI file stands for the bulletins it names.
TEST(RunTest, DisplayOptionsFindTheBoardsBulletinsThroughItsDrives) {
  static const struct {
    const char* name;
    const char* environment;  // before the binary, in the shell; "DOS" is the drive's directory
    const char* args;         // after the binary
    const char* cwd;          // under the test's directory
    int exit_status;
    std::vector<std::string> output_has;
  } cases[] = {
      {"the board's INI file shows both bulletins",
       "",
       "--show KAVLOR.INI",
       "dos/orlamo",
       0,
       {"Last callers here", "Welcome, new users"}},
      {"a DOS path through the [Drives] of the INI file there",
       "",
       "--show 'C:\\ORLAMO\\DISPLAY\\PCH.BBS'",
       "dos/orlamo",
       0,
       {"Last callers here"}},
      {"a DOS path through KAVLOR_DRIVES",
       "KAVLOR_DRIVES='C=DOS' ",
       "--show 'C:\\ORLAMO\\DISPLAY\\PCH.BBS'",
       ".",
       0,
       {"Last callers here"}},
      {"a web page of the caller history that the INI file names",
       "",
       "--html kavlor.ini",
       "dos/orlamo",
       0,
       {"<!DOCTYPE html>", "Last callers here"}},
      {"a missing bulletin names its host path",
       "",
       "--show 'C:\\ORLAMO\\DISPLAY\\NONE.BBS'",
       "dos/orlamo",
       1,
       {"Error: Display file C:\\ORLAMO\\DISPLAY\\NONE.BBS (",
        "/dos/orlamo/display/NONE.BBS) does not exist."}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string dos = (dir.path() / "dos").string();
    std::filesystem::create_directories(dir.path() / "dos" / "orlamo" / "display");
    dir.Write("dos/orlamo/kavlor.ini",
              "[PCH_Bulletin]\nLogFile=C:\\ORLAMO\\ACTIVITY.LOG\n"
              "OutputFile=C:\\ORLAMO\\DISPLAY\\PCH.BBS\n"
              "[NU_Bulletin]\nCreateNewUserBulletin=Yes\n"
              "NewUserBulletinFile=C:\\ORLAMO\\DISPLAY\\NEWUSER.BBS\n[Drives]\nC=" +
                  dos + "\n");
    dir.Write("dos/orlamo/display/pch.bbs", "@X0FLast callers here\r\n");
    dir.Write("dos/orlamo/display/newuser.bbs", "@X0EWelcome, new users\r\n");
    std::string environment = c.environment;
    if (std::size_t at = environment.find("DOS"); at != std::string::npos) {
      environment.replace(at, 3, dos);
    }
    ProcessResult result = RunProcess(
        "/bin/sh", {"-c", environment + "'" + KavlorBinary() + "' " + c.args}, dir.path() / c.cwd);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    for (const std::string& text : c.output_has) {
      EXPECT_NE(result.output.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                             << result.output;
    }
  }
}
#endif

// A path without a directory follows the current directory, which a cron line or a sysop in
// another directory may not have meant: such a run says where its files were looked up.
TEST(RunTest, RelativePathsFromAnotherDirectoryThanTheIniFiles) {
  static const struct {
    const char* name;
    const char* cwd;  // under the test's directory
    const char* ini_path;
    const char* ini;
    bool warns;
  } cases[] = {
      {"from the INI file's directory", "board", "KAVLOR.INI",
       "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n", false},
      {"from another directory that holds a log", ".", "board/KAVLOR.INI",
       "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n", true},
      {"absolute paths from another directory", ".", "board/KAVLOR.INI",
       "[PCH_Bulletin]\r\nLogFile=/ACTIVITY.LOG\r\nOutputFile=/PCH.BBS\r\n", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "board");
    std::string ini = c.ini;
    // An absolute path: the test's own directory stands for the root.
    for (std::size_t at = ini.find("=/"); at != std::string::npos; at = ini.find("=/", at + 2)) {
      ini.replace(at + 1, 0, dir.path().string());
    }
    dir.Write("board/KAVLOR.INI", ini);
    dir.Write("board/ACTIVITY.LOG", kOneSessionLog);
    dir.Write("ACTIVITY.LOG", kOneSessionLog);
    ProcessResult result = RunProcess(KavlorBinary(), {c.ini_path}, dir.path() / c.cwd);
    EXPECT_EQ(result.exit_status, 0) << c.name << "\n" << result.output;
    std::string want =
        "Warning: LogFile=ACTIVITY.LOG and the other paths without a directory are "
        "looked up in the current directory " +
        std::filesystem::canonical(dir.path()).generic_string() +
        ", not in the INI file's directory " +
        std::filesystem::canonical(dir.path()).generic_string() + "/board;";
    if (c.warns) {
      EXPECT_NE(result.output.find(want), std::string::npos) << c.name << "\n" << result.output;
    } else {
      EXPECT_EQ(result.output.find("Warning: "), std::string::npos) << c.name << "\n"
                                                                    << result.output;
    }
  }
}

TEST(RunTest, EmptyIniStaysWhereItIs) {
  TempDir dir;
  dir.Write("KAVLOR.INI", "");
  RunProcess(KavlorBinary(), {}, dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "KAVLOR.INI"));
}

#ifndef _WIN32
// Signals are POSIX; Wine without a display delivers no console control events to a child.
// A signal during the scan of a large log: exit status 128 + its number, as shells report it,
// the log and the old bulletin whole, no temporary bulletin left.
TEST(RunTest, SignalDuringTheScanLeavesEveryFileWhole) {
  static const struct {
    const char* name;
    int signal;
    int want_status;
  } cases[] = {
      {"Ctrl-C", SIGINT, 130},
      {"termination", SIGTERM, 143},
      {"hang-up", SIGHUP, 129},
  };
  std::string events;
  while (events.size() < 1024 * 1024) events += "Read Bulletin 1\r\n";
  std::string log = kOneSessionLog;
  for (int i = 0; i < 100; ++i) log += events;  // one session that goes on for 100 MB
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nTrimLog=Yes\r\n");
    dir.Write("ACTIVITY.LOG", log);
    dir.Write("PCH.BBS", "old bulletin");
    RunOptions options;
    options.interrupt_after = "Reading KAVLOR.INI file ... done.";
    options.interrupt_signal = c.signal;
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path(), options);
    EXPECT_EQ(result.exit_status, c.want_status) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find("Interrupted"), std::string::npos) << c.name << result.output;
    EXPECT_TRUE(dir.Read("ACTIVITY.LOG") == log) << c.name << ": the log must stay as it was";
    EXPECT_EQ(dir.Read("PCH.BBS"), "old bulletin") << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      // The trimmed copy the scan was writing goes with the interrupted run; the run lock's file
      // stays for the next run.
      EXPECT_TRUE(name == "KAVLOR.INI" || name == "ACTIVITY.LOG" || name == "PCH.BBS" ||
                  name == ".ACTIVITY.LOG.kavlor-lock")
          << c.name << ": left behind: " << name;
    }
  }
}
#endif

#if defined(__linux__)
// A machine that gives the run no second thread (a limit on processes) still gets its
// bulletin, the same as with threads: the scan then marks every block in its own thread.
TEST(RunTest, ScanWithoutASecondThreadWritesTheSameBulletin) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's leak check at the end needs a thread of its own";
#endif
  std::string log;
  for (int i = 0; log.size() < 4 * 1024 * 1024; ++i) {
    const std::string name = "CALLER " + std::to_string(i);
    log += "****************************************\r\n" + name +
           " logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
           "User selected ANSI graphics mode\r\nDownloaded file A.ZIP\r\n" +
           name + " logged off at 21:47\r\n";
  }
  std::string want;
  for (const bool threads : {true, false}) {
    TempDir dir;
    dir.Write("KAVLOR.INI", kMinimalIni);
    dir.Write("ACTIVITY.LOG", log);
    RunOptions options;
    if (!threads) options.failing_syscalls = {{SYS_clone3, EAGAIN}, {SYS_clone, EAGAIN}};
    const ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path(), options);
    ASSERT_EQ(result.exit_status, 0) << (threads ? "with" : "without") << " threads\n"
                                     << result.output;
    if (threads) want = dir.Read("PCH.BBS");
    EXPECT_EQ(dir.Read("PCH.BBS"), want) << (threads ? "with" : "without") << " threads";
  }
  EXPECT_NE(want.find("CALLER"), std::string::npos);
}
#endif

// A run stuck where no spinner step comes: it writes a large display file to a pipe that is
// never read. The first Ctrl-C only asks for a stop at the next step, which never comes; the
// second one ends the run at once.
#ifndef _WIN32
// Named pipes (mkfifo) with a pipe size to set, and a run ended by SIGINT, are POSIX; on
// Windows a second Ctrl-C ends the process at once with the exit status 130.
TEST(RunTest, SecondCtrlCEndsARunStuckOutsideTheSpinner) {
  TempDir dir;
  std::string display;
  while (display.size() < 64 * 1024) display += "@X1EA line of a display file that is long.\r\n";
  dir.Write("BIG.BBS", display);
  const std::string pipe = dir.File("stalled");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open but never read, so the run's writes wait for room that never comes.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { close(fd); }
  } close_reader{reader};
  fcntl(reader, F_SETPIPE_SZ, 4096);
  const int room = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_LT(room, static_cast<int>(display.size())) << "the display file must not fit";

  BackgroundProcess run("/bin/sh", {"-c", "exec '" + KavlorBinary() + "' --show BIG.BBS >stalled"},
                        dir.path());
  // A full pipe shows that the run is waiting in its write.
  int queued = 0;
  for (int i = 0; i < 2000 && queued < room; ++i) {
    if (run.WaitForEnd(10ms)) break;
    ioctl(reader, FIONREAD, &queued);
  }
  ASSERT_GE(queued, room) << "the run never filled the pipe\n" << run.Output();

  run.Signal(SIGINT);
  EXPECT_FALSE(run.WaitForEnd(500ms)) << "the first Ctrl-C ended the run\n" << run.Output();
  run.Signal(SIGINT);
  std::optional<int> status = run.WaitForEnd(5s);
  ASSERT_TRUE(status) << "the second Ctrl-C left the run stuck\n" << run.Output();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT)
      << "wait status " << *status << "\n"
      << run.Output();
}
#endif

TEST(RunTest, ExampleBoardWritesBothBulletins) {
  TempDir dir;
  CopyTree(SourceDir() / "examples", dir.path() / "board");
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path() / "board");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("Reading from ACTIVITY.LOG ... done."), std::string::npos);
  EXPECT_FALSE(dir.Read("board/PCH.BBS").empty());
  EXPECT_FALSE(dir.Read("board/NEWUSER.BBS").empty());
}

// The example INI file is one a Linux editor keeps intact, UTF-8 with Unix line ends, and
// writes the bulletins that its code page 437 form with DOS line ends writes, byte for byte.
TEST(RunTest, ExampleIniInUtf8GivesTheBulletinsOfItsCodePage437Form) {
  const std::string utf8 = ReadFileBytes(SourceDir() / "examples" / "KAVLOR.INI");
  EXPECT_EQ(utf8.find('\r'), std::string::npos) << "DOS line ends";
  const std::string check_mark = "\xE2\x88\x9A";
  ASSERT_NE(utf8.find("CheckMarkSymbol=" + check_mark + "\n"), std::string::npos);
  for (const char* shown : {"\n;[Drives]\n", "\n;HtmlFile=", "\n;JsonFile="}) {
    EXPECT_NE(utf8.find(shown), std::string::npos) << shown;
  }
  std::string cp437;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.compare(i, check_mark.size(), check_mark) == 0) {
      cp437 += '\xFB';
      i += check_mark.size() - 1;
    } else if (utf8[i] == '\n') {
      cp437 += "\r\n";
    } else {
      ASSERT_LT(static_cast<unsigned char>(utf8[i]), 0x80) << "a character beyond the check mark";
      cp437 += utf8[i];
    }
  }
  TempDir dir;
  for (const auto& [board, ini] : {std::pair{"utf8", utf8}, std::pair{"cp437", cp437}}) {
    CopyTree(SourceDir() / "examples", dir.path() / board);
    WriteFileBytes(dir.path() / board / "KAVLOR.INI", ini);
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path() / board);
    EXPECT_EQ(result.exit_status, 0) << board << "\n" << result.output;
    EXPECT_EQ(result.output.find("Warning"), std::string::npos) << board << "\n" << result.output;
  }
  for (const char* bulletin : {"PCH.BBS", "NEWUSER.BBS"}) {
    std::string written = dir.Read(std::string("utf8/") + bulletin);
    EXPECT_FALSE(written.empty()) << bulletin;
    EXPECT_EQ(written, dir.Read(std::string("cp437/") + bulletin)) << bulletin;
  }
  EXPECT_NE(dir.Read("utf8/PCH.BBS").find('\xFB'), std::string::npos) << "no check mark";
}

// The web pages and the caller data come from the same run as the bulletins they show.
TEST(RunTest, WebPagesAndCallerDataBesideTheBulletins) {
  TempDir dir;
  std::string ini = kMinimalIni +
                    "TitleText=Last Callers\r\nHtmlFile=PCH.HTM\r\nJsonFile=CALLERS.JSN\r\n"
                    "[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\n"
                    "NewUserBulletinFile=NEWUSER.BBS\r\nHtmlFile=NEWUSER.HTM\r\n";
  dir.Write("KAVLOR.INI", ini);
  dir.Write("ACTIVITY.LOG", kOneSessionLog);
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  for (const char* line :
       {"Creating web page (PCH.HTM) ... done.", "Creating web page (NEWUSER.HTM) ... done.",
        "Creating caller data (CALLERS.JSN) ... done."}) {
    EXPECT_NE(result.output.find(std::string("\n") + line + "\n"), std::string::npos)
        << line << "\n"
        << result.output;
  }
  EXPECT_NE(dir.Read("PCH.HTM").find("<title>Last Callers</title>"), std::string::npos);
  EXPECT_NE(dir.Read("PCH.HTM").find("PAT EXAMPLE"), std::string::npos);
  EXPECT_NE(dir.Read("NEWUSER.HTM").find("<html"), std::string::npos);
  std::string json = dir.Read("CALLERS.JSN");
  EXPECT_NE(json.find("\"PAT EXAMPLE\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"1995-03-14\""), std::string::npos) << json;
  EXPECT_EQ(CallerJsonSchemaFaults(json), "") << json;
}

// The text of the JSON object that follows "key": in a document of two-space indents, up to
// its closing brace.
std::string JsonObjectAfter(const std::string& json, const std::string& key) {
  std::size_t at = json.find("\"" + key + "\": {");
  if (at == std::string::npos) return {};
  return json.substr(at, json.find('}', at) - at);
}

// The statistics come from the same scan as the caller history, by the sessions it lists,
// dated against the run's own today; without StatsFile the caller data has no statistics.
TEST(RunTest, StatisticsBulletinPageAndDataFromTheSameScan) {
  TempDir dir;
  std::string log = Session("SAM SAMPLE", LogDate(40)) + Session("PAT EXAMPLE", LogDate(20)) +
                    Session("pat example", LogDate(3)) + Session("SYSOP", LogDate(1)) +
                    Session("SAM SAMPLE", LogDate(0)) + Session("EARLY BIRD", "13/45/94") +
                    Session("Pat Example", LogDate(0), "Uploaded GAME.ZIP\r\n") +
                    Session("TIME TRAVELLER", LogDate(-5));
  dir.Write("ACTIVITY.LOG", log);
  std::string ini = kMinimalIni + "JsonFile=CALLERS.JSN\r\nSkip1=Sysop\r\n" +
                    "[Stats_Bulletin]\r\nStatsFile=STATS.BBS\r\nHtmlFile=STATS.HTM\r\n";
  dir.Write("KAVLOR.INI", ini);
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  for (const char* line :
       {"Creating 'Board Statistics' (STATS.BBS) ... done.",
        "Creating web page (STATS.HTM) ... done.", "Creating caller data (CALLERS.JSN) ... done.",
        "Warning: 1 session has a date that is no date of the calendar (MM/DD/YY); the "
        "statistics leave them out.",
        "Warning: 1 session is dated after today; the statistics leave them out."}) {
    EXPECT_NE(result.output.find(std::string("\n") + line + "\n"), std::string::npos)
        << line << "\n"
        << result.output;
  }
  std::string bulletin = dir.Read("STATS.BBS");
  std::size_t lines = 1;
  for (std::size_t at = 0; (at = bulletin.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 24u) << bulletin;
  EXPECT_NE(bulletin.find("Board Statistics"), std::string::npos);
  EXPECT_EQ(bulletin.find("SYSOP"), std::string::npos) << "a skipped caller stays hidden";
  EXPECT_NE(dir.Read("STATS.HTM").find("<title>Board Statistics</title>"), std::string::npos);

  std::string json = dir.Read("CALLERS.JSN");
  const struct {
    const char* period;
    const char* calls;
  } cases[] = {
      {"today", "\"calls\": 2,"},
      {"yesterday", "\"calls\": 0,"},
      {"last_7_days", "\"calls\": 3,"},
      {"last_30_days", "\"calls\": 4,"},
      {"previous_30_days", "\"calls\": 1,"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(JsonObjectAfter(json, c.period).find(c.calls), std::string::npos) << c.period << "\n"
                                                                                << json;
  }
  EXPECT_NE(JsonObjectAfter(json, "today").find("\"uploads\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\": \"Pat Example\",\n        \"calls\": 3"), std::string::npos)
      << "the top caller by the name of the latest session\n"
      << json;

  dir.Write("KAVLOR.INI", kMinimalIni + "JsonFile=CALLERS.JSN\r\n");
  result = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output.find("Board Statistics"), std::string::npos) << result.output;
  EXPECT_EQ(dir.Read("CALLERS.JSN").find("\"stats\""), std::string::npos);
}

}  // namespace
}  // namespace kavlor::testing
