/*
 * Runs the real program on a nearly full drive and checks that a failed write costs the user
 * nothing. Each case lays out its settings, log and bulletin first and then fills the drive,
 * because after that there is no room for more set-up. It then runs the program in that directory
 * and compares exit status, message and the files left behind with what was there before.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSeparatorLine = std::string(40, '*') + "\r\n";
const std::string kSession = kSeparatorLine +
                             "PAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
                             "PAT EXAMPLE selected ANSI graphics mode\r\n"
                             "PAT EXAMPLE logged off at 21:47\r\n";
const std::string kIni = "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n";
const std::string kOldBulletin = "the bulletin of the run before\r\n";

// A board on the small drive that the suite's set-up maps (tools/wine-small-drive.sh), the
// drive filled up to what a case leaves free.
class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* drive = std::getenv("KAVLOR_SMALL_DRIVE");
    if (drive == nullptr ||
        GetFileAttributesA((std::string(drive) + "\\").c_str()) == INVALID_FILE_ATTRIBUTES) {
      // The skip returns from here with board_ still empty, and gtest calls TearDown even then,
      // hence the check there.
      GTEST_SKIP() << "no small drive (mounting its file system takes root)";
    }
    // The process id keeps two runs on the same drive apart.
    board_ =
        fs::path(std::string(drive) + "\\") / ("BOARD-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(board_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!board_.empty()) fs::remove_all(board_, ignored);
  }

  // Fills the drive so that at most `free` bytes stay free.
  void LeaveFree(std::uint64_t free) {
    ULARGE_INTEGER available{};
    ASSERT_TRUE(
        GetDiskFreeSpaceExW(board_.root_path().wstring().c_str(), &available, nullptr, nullptr));
    if (available.QuadPart > free) {
      // With 100000 bytes available and 16384 to leave, the filler takes 83616. It lies inside
      // board_, so TearDown gives the space back.
      WriteFileBytes(board_ / "FILLER", std::string(available.QuadPart - free, 'F'));
    }
  }

  fs::path board_;
};

TEST_F(DiskFullTest, WhileWritingTheBulletinTheOldOneStaysWhole) {
  WriteFileBytes(board_ / "KAVLOR.INI", kIni);
  WriteFileBytes(board_ / "ACTIVITY.LOG", kSession);
  WriteFileBytes(board_ / "PCH.BBS", kOldBulletin);
  LeaveFree(0);
  ProcessResult result = RunProcess(KavlorBinary(), {}, board_);
  EXPECT_EQ(result.exit_status, 2) << result.output;
  EXPECT_NE(result.output.find("\nDisk full while writing PCH.BBS\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFileBytes(board_ / "PCH.BBS"), kOldBulletin);
  EXPECT_EQ(ReadFileBytes(board_ / "ACTIVITY.LOG"), kSession);
  // The half-written copy must be gone too, whatever follows the prefix in its name.
  for (const auto& entry : fs::directory_iterator(board_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".PCH.BBS"))
        << "left behind: " << entry.path();
  }
}

TEST_F(DiskFullTest, WhileWritingTheTrimFileTheLogStaysWhole) {
  // One session is 180 bytes, so the loop stops at 365 of them, 65700 bytes, about four times the
  // space left below.
  std::string log;
  while (log.size() < 64 * 1024) log += kSession;
  // 30000 days is some 82 years, which still covers sessions of 1995.
  WriteFileBytes(board_ / "KAVLOR.INI",
                 kIni + "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=30000\r\n");
  WriteFileBytes(board_ / "ACTIVITY.LOG", log);
  LeaveFree(16 * 1024);
  ProcessResult result = RunProcess(KavlorBinary(), {}, board_);
  EXPECT_EQ(result.exit_status, 2) << result.output;
  EXPECT_NE(result.output.find("\nDisk full while writing the trimmed copy of ACTIVITY.LOG\n"),
            std::string::npos)
      << result.output;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both logs in full.
  EXPECT_TRUE(ReadFileBytes(board_ / "ACTIVITY.LOG") == log) << "the log must stay as it was";
}

}  // namespace
}  // namespace kavlor::testing
