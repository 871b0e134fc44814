#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// The banner as a redirected console shows it: three rows of the box in UTF-8.
constexpr std::string_view kBannerTop = "\xE2\x96\x88\xE2\x96\x80\xE2\x96\x80";
constexpr std::string_view kBannerMiddle = "  Kavlor 1.00 \xE2\x96\xA0 Orlamo Previous Caller History";

const std::string kMinimalIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n";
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
      {"empty INI", {{"KAVLOR.INI", ""}}, {}, 1,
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
      EXPECT_NE(result.output.find(want), std::string::npos)
          << "wanted: " << want << "\ngot:\n" << result.output;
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
    // The trimmed copy the scan was writing goes with the interrupted run.
    EXPECT_TRUE(name == "KAVLOR.INI" || name == "ACTIVITY.LOG" || name == "PCH.BBS")
        << "left behind: " << name;
  }
}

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
