#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console_output.h"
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
  UINT code_page = ReaderCodePage();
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
  if (GetConsoleOutputCP() != CP_UTF8 && SystemOemCodePage() != CP_UTF8) {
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

// The version resource's text of name, "" when there is none.
std::wstring VersionText(const std::vector<char>& info, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// kavlor.exe as the zip carries it: a version resource with the version and its makers, and a
// manifest that asks for long paths and the UTF-8 code page.
TEST(WindowsProgramTest, VersionResourceAndManifest) {
  std::wstring program = std::filesystem::path(KavlorBinary()).wstring();
  DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
  EXPECT_TRUE(VersionText(info, L"FileVersion") == L"1.00");
  EXPECT_TRUE(VersionText(info, L"ProductName") == L"Kavlor");
  EXPECT_TRUE(VersionText(info, L"OriginalFilename") == L"kavlor.exe");
  EXPECT_NE(VersionText(info, L"LegalCopyright").find(L"MIT"), std::wstring::npos);

  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  std::string manifest(bytes, SizeofResource(module, found));
  FreeLibrary(module);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
}

}  // namespace
}  // namespace kavlor::testing
