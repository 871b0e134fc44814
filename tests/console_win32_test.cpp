#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

const std::string kBoardIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n"
    "[PCH_Options]\r\nTitleFG=Yelow\r\n";
const std::string kLog = std::string(40, '*') +
                         "\r\nPAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
                         "PAT EXAMPLE logged off at 21:47\r\n";

// Text in the code page that "type" shows a file in: the console's, else the system's OEM one.
std::wstring FromConsoleCodePage(const std::string& bytes) {
  UINT code_page = GetConsoleOutputCP();
  if (code_page == 0) code_page = GetOEMCP();
  int n =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return wide;
}

// A run redirected as a scheduled task's is (cmd's > and 2>): the phase lines go to standard
// output in the console's code page with CR LF, so that "type" shows the banner's blocks, and
// the warnings go to standard error, as on Linux.
TEST(WindowsConsoleTest, RedirectedLinesReadInTheConsoleAndWarningsGoToStandardError) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kBoardIni);
  dir.Write("ACTIVITY.LOG", kLog);
  ProcessResult run = RunProcess(
      "cmd.exe", {"/c", KavlorBinary() + " KAVLOR.INI >KAVLOR.OUT 2>KAVLOR.ERR"}, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::string out = dir.Read("KAVLOR.OUT");
  std::string err = dir.Read("KAVLOR.ERR");
  std::wstring shown = FromConsoleCodePage(out);
  EXPECT_NE(shown.find(L"\u2588"), std::wstring::npos) << "no banner block in: " << out;
  EXPECT_NE(shown.find(L"Reading from ACTIVITY.LOG ... done.\r\n"), std::wstring::npos) << out;
  for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && out[at - 1] == '\r') << "a line end without CR at " << at;
  }
  if (GetConsoleOutputCP() != CP_UTF8 && GetOEMCP() != CP_UTF8) {
    EXPECT_EQ(out.find("\xE2\x96"), std::string::npos) << "UTF-8 where the code page was due";
  }
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_NE(err.find("Warning: TitleFG=Yelow is no colour name"), std::string::npos) << err;
}

// "kavlor /?" prints the help, as Windows programs do.
TEST(WindowsConsoleTest, SlashQuestionMarkPrintsTheHelp) {
  TempDir dir;
  ProcessResult run = RunProcess(KavlorBinary(), {"/?"}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("Usage: kavlor", 0), 0u) << run.output;
}

}  // namespace
}  // namespace kavlor::testing
