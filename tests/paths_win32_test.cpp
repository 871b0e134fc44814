#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSeparatorLine = std::string(40, '*') + "\r\n";
const std::string kLog = kSeparatorLine +
                         "PAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
                         "PAT EXAMPLE selected ANSI graphics mode\r\n"
                         "PAT EXAMPLE logged off at 21:47\r\n";

// An INI that names the log and the bulletin as given.
std::string Ini(const std::string& log_file, const std::string& output_file) {
  return "[PCH_Bulletin]\r\nLogFile=" + log_file + "\r\nOutputFile=" + output_file + "\r\n";
}

// The path in the "\\?\" form, which the system takes past 260 characters.
std::wstring Extended(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

// Writes bytes to a file of any path length.
void WriteLong(const fs::path& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // ASSERT_NE returns from the function it stands in, so this helper must return void, and a
  // failure here does not by itself end the calling test.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD wrote = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  // The file was opened with share mode 0, so the program could not open it while this handle
  // lives.
  CloseHandle(file);
}

// The bytes of a file of any path length, "" when it is missing.
std::string ReadLong(const fs::path& path) {
  HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  // One read of at most 65536 bytes: a longer file comes back cut to that length, a shorter one is
  // resized to the bytes got.
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// The share \\KAVLORTEST\BOARD as Wine finds it, a directory of its prefix; "" where the tests
// run on Windows itself, which has no such share.
fs::path WineShare() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) return {};
  fs::path share = fs::path("Z:" + std::string(prefix)) / "dosdevices" / "unc" / "kavlortest";
  return (share / "board").make_preferred();
}

// The INI file and every path setting named from the root of a network share and in the
// verbatim form "\\?\", the run started elsewhere: both leading backslashes reach the system,
// and every file is read, written and trimmed there.
TEST(WindowsPathsTest, NetworkAndVerbatimPathsForTheIniAndEveryPathSetting) {
  TempDir dir;
  fs::path local = fs::absolute(dir.path() / "BBS");
  fs::path share = WineShare();
  const struct {
    const char* name;
    fs::path board;    // where the files are
    std::string root;  // how the INI file and the settings name that directory
  } cases[] = {
      {"verbatim drive path", local, "\\\\?\\" + local.string()},
      {"network share", share, "\\\\KAVLORTEST\\BOARD"},
      {"verbatim network share", share, "\\\\?\\UNC\\KAVLORTEST\\BOARD"},
  };
  for (const auto& c : cases) {
    if (c.board.empty()) continue;
    SCOPED_TRACE(c.name);
    fs::remove_all(c.board);
    fs::create_directories(c.board);
    const std::string& r = c.root;
    std::string ini = Ini(r + "\\ACTIVITY.LOG", r + "\\PCH.BBS") + "HtmlFile=" + r +
                      "\\PCH.HTM\r\nJsonFile=" + r + "\\CALLERS.JSN\r\n[NU_Bulletin]\r\n" +
                      "CreateNewUserBulletin=Yes\r\nNewUserBulletinFile=" + r +
                      "\\NEWUSER.BBS\r\nHtmlFile=" + r +
                      "\\NEWUSER.HTM\r\n[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=30000\r\n";
    WriteLong(c.board / "KAVLOR.INI", ini);
    WriteLong(c.board / "ACTIVITY.LOG", kLog);
    ProcessResult result = RunProcess(KavlorBinary(), {r + "\\KAVLOR.INI"}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_NE(result.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
        << result.output;
    for (const char* name : {"PCH.BBS", "PCH.HTM", "CALLERS.JSN", "NEWUSER.BBS", "NEWUSER.HTM"}) {
      EXPECT_FALSE(ReadLong(c.board / name).empty()) << name << "\n" << result.output;
    }
    EXPECT_EQ(ReadLong(c.board / "ACTIVITY.LOG"), kLog) << "the trim keeps every session";
    fs::remove_all(c.board);
  }
}

TEST(WindowsPathsTest, DriveLettersAndBackslashesNameTheFilesFromAnyDirectory) {
  TempDir dir;
  fs::create_directories(dir.path() / "BBS" / "LOGS");
  fs::create_directories(dir.path() / "ELSEWHERE");
  dir.Write("BBS/LOGS/ACTIVITY.LOG", kLog);
  // Absolute paths with the drive letter, as a sysop writes them.
  std::string board = fs::absolute(dir.path() / "BBS").string();
  dir.Write("BBS/KAVLOR.INI", Ini(board + "\\LOGS\\ACTIVITY.LOG", board + "\\PCH.BBS"));
  // Started in ELSEWHERE, which holds no board files, so the run succeeds only through the
  // absolute paths.
  ProcessResult result =
      RunProcess(KavlorBinary(), {board + "\\KAVLOR.INI"}, dir.path() / "ELSEWHERE");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(dir.Read("BBS/PCH.BBS").find("PAT EXAMPLE"), std::string::npos);
}

TEST(WindowsPathsTest, PathsPast260CharactersWork) {
  TempDir dir;
  fs::path deep = fs::absolute(dir.path());
  // A turn adds a separator and 40 letters: from 50 characters, seven turns reach 337.
  // CreateDirectoryW makes only the last level, hence one call per turn.
  while (deep.wstring().size() < 300) {
    deep /= std::string(40, 'D');
    ASSERT_TRUE(CreateDirectoryW(Extended(deep).c_str(), nullptr)) << GetLastError();
  }
  WriteLong(deep / "ACTIVITY.LOG", kLog);
  // The program gets this path without the "\\?\" prefix. Its working directory stays the short
  // one, as Windows limits that length too.
  std::string board = deep.string();
  WriteLong(deep / "KAVLOR.INI", Ini(board + "\\ACTIVITY.LOG", board + "\\PCH.BBS"));
  ProcessResult result = RunProcess(KavlorBinary(), {board + "\\KAVLOR.INI"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(ReadLong(deep / "PCH.BBS").find("PAT EXAMPLE"), std::string::npos);
}

TEST(WindowsPathsTest, NamesAreFoundRegardlessOfCaseAndANewFileTakesTheSpellingGiven) {
  TempDir dir;
  dir.Write("ACTIVITY.LOG", kLog);
  dir.Write("kavlor.ini", Ini("activity.log", "Pch.Bbs"));
  ProcessResult result = RunProcess(KavlorBinary(), {"KAVLOR.INI"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  bool found = false;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // The listing gives the name as stored; an existence check would accept any case.
    if (entry.path().filename() == "Pch.Bbs") found = true;
  }
  EXPECT_TRUE(found) << "the bulletin is created as Pch.Bbs";
}

TEST(WindowsPathsTest, ALogNamedInAnotherCaseIsTrimmedAndKeepsItsName) {
  TempDir dir;
  dir.Write("ACTIVITY.LOG", kLog);
  dir.Write("KAVLOR.INI", Ini("activity.log", "PCH.BBS") +
                              "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=30000\r\n");
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kLog);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // The run lock's file beside the log takes its name from the log as the INI names it.
  EXPECT_EQ(names, (std::vector<std::string>{".activity.log.kavlor-lock", "ACTIVITY.LOG",
                                             "KAVLOR.INI", "PCH.BBS"}));
}

TEST(WindowsPathsTest, ABulletinKeepsItsAttributes) {
  TempDir dir;
  dir.Write("ACTIVITY.LOG", kLog);
  dir.Write("KAVLOR.INI", Ini("ACTIVITY.LOG", "PCH.BBS"));
  std::wstring bulletin = fs::path(dir.Write("PCH.BBS", "the old bulletin\r\n")).wstring();
  ASSERT_TRUE(SetFileAttributesW(bulletin.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // Shows that the old bulletin was really replaced; an untouched file would keep its attributes
  // anyway.
  EXPECT_NE(dir.Read("PCH.BBS").find("PAT EXAMPLE"), std::string::npos);
  DWORD attributes = GetFileAttributesW(bulletin.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "attributes " << attributes;
}

}  // namespace
}  // namespace kavlor::testing
