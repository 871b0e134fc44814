#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
      {"normal run",
       {{"KAVLOR.INI", kMinimalIni}, {"ACTIVITY.LOG", kOneSessionLog}},
       {},
       0,
       {"Reading KAVLOR.INI file ... done.\n", "Reading from ACTIVITY.LOG ... done.\n",
        "Creating 'Previous Caller History' (PCH.BBS) ... done.\n"}},
      {"version", {}, {"--version"}, 0, {"kavlor 1.00\n"}},
      {"help", {}, {"--help"}, 0, {"Usage: kavlor [INI-FILE]"}},
      {"short help", {}, {"-h"}, 0, {"Usage: kavlor [INI-FILE]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Write(name, bytes);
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

TEST(RunTest, EmptyIniStaysWhereItIs) {
  TempDir dir;
  dir.Write("KAVLOR.INI", "");
  RunProcess(KavlorBinary(), {}, dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "KAVLOR.INI"));
}

// Ctrl-C during the scan of a large log: exit status 130, the log and the old bulletin whole,
// no temporary bulletin left.
TEST(RunTest, CtrlCDuringTheScanLeavesEveryFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine without a display delivers no console control events to a child";
#endif
  TempDir dir;
  std::string events;
  while (events.size() < 1024 * 1024) events += "Read Bulletin 1\r\n";
  std::string log = kOneSessionLog;
  for (int i = 0; i < 100; ++i) log += events;  // one session that goes on for 100 MB
  dir.Write("KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nTrimLog=Yes\r\n");
  dir.Write("ACTIVITY.LOG", log);
  dir.Write("PCH.BBS", "old bulletin");
  RunOptions options;
  options.interrupt_after = "Reading KAVLOR.INI file ... done.";
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path(), options);
  EXPECT_EQ(result.exit_status, 130) << result.output;
  EXPECT_NE(result.output.find("Interrupted"), std::string::npos) << result.output;
  EXPECT_TRUE(dir.Read("ACTIVITY.LOG") == log) << "the log must stay as it was";
  EXPECT_EQ(dir.Read("PCH.BBS"), "old bulletin");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "KAVLOR.INI" || name == "ACTIVITY.LOG" || name == "PCH.BBS" ||
                name == "KAVLOR.TMP")
        << "left behind: " << name;
  }
}

// A run stuck where no spinner step comes: its bulletin goes to a pipe that is never read. The
// first Ctrl-C only asks for a stop at the next spinner step; the second one ends the run.
#ifndef _WIN32
// Named pipes (mkfifo) with a pipe size to set, and a run ended by SIGINT, are POSIX; on
// Windows a second Ctrl-C ends the process at once with the exit status 130.
TEST(RunTest, SecondCtrlCEndsARunStuckOutsideTheSpinner) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kMinimalIni + "[PCH_Options]\r\nNumCallers=100\r\n");
  dir.Write("ACTIVITY.LOG", kOneSessionLog);
  const std::string pipe = dir.File("PCH.BBS");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open but never read, so the run's open returns and its write waits for room.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { close(fd); }
  } close_reader{reader};
  fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_LT(fcntl(reader, F_GETPIPE_SZ), 100 * 74) << "100 rows of 74 characters must not fit";

  BackgroundProcess run(KavlorBinary(), {}, dir.path());
  // The bulletin goes to a pipe in one write after its last row's spinner step, so its first
  // bytes in the pipe show that the run is past every step.
  int queued = 0;
  for (int i = 0; i < 2000 && queued == 0; ++i) {
    if (run.WaitForEnd(10ms)) break;
    ioctl(reader, FIONREAD, &queued);
  }
  ASSERT_GT(queued, 0) << "the run never wrote to the pipe\n" << run.Output();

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

}  // namespace
}  // namespace kavlor::testing
