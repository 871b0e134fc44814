#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/board_logs.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;

// A new user's session today, after one a month old.
const std::string kRecent = Session("NEW CALLER", LogDate(0), "NEW USER\r\n");
const std::string kLog = Session("OLD CALLER", LogDate(30), "NEW USER\r\n") + kRecent;
const std::string kIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n"
    "[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\nNewUserBulletinFile=NEWUSER.BBS\r\n"
    "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n";
const std::string kOldBulletin = "the bulletin a caller is reading\r\n";

// A file that another program holds open, as this test process does, until the object goes.
class HeldFile {
 public:
  HeldFile(const fs::path& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // What the program reads through its handle, from the start.
  std::string Read() {
    std::string bytes(4096, '\0');
    DWORD got = 0;
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    bytes.resize(got);
    return bytes;
  }
  void Close() {
    if (open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// A board with both bulletins and a log to trim.
struct Board {
  TempDir dir;
  Board() {
    dir.Write("KAVLOR.INI", kIni);
    dir.Write("ACTIVITY.LOG", kLog);
    dir.Write("PCH.BBS", kOldBulletin);
  }
  // A run that waits wait_seconds at most for another program.
  ProcessResult Run(const char* wait_seconds, const std::vector<std::string>& args = {}) const {
    _putenv_s("KAVLOR_WAIT_SECONDS", wait_seconds);
    ProcessResult result = RunProcess(KavlorBinary(), args, dir.path());
    _putenv_s("KAVLOR_WAIT_SECONDS", "");
    return result;
  }
};

bool Holds(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

// The run lock's file opened by a program that is no Kavlor run, sharing nothing, holds every
// run off (in every session of the system: the lock is the file itself), and says that the
// holder is no Kavlor run; a check says so too.
TEST(HeldFilesTest, LockFileHeldByAnotherProgramHoldsTheRunOff) {
  Board board;
  HeldFile lock(board.dir.path() / ".ACTIVITY.LOG.kavlor-lock", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(lock.open());
  const std::string held = "is held by a program that is no Kavlor run";
  ProcessResult run = board.Run("0.3");
  EXPECT_EQ(run.exit_status, 2) << run.output;
  EXPECT_TRUE(Holds(run.output, "\nThe run lock of ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock) " +
                                    held + "; nothing was written\n"))
      << run.output;
  EXPECT_EQ(board.dir.Read("PCH.BBS"), kOldBulletin);
  EXPECT_EQ(board.dir.Read("ACTIVITY.LOG"), kLog);
  ProcessResult check = board.Run("0.3", {"--check"});
  EXPECT_EQ(check.exit_status, 2) << check.output;
  EXPECT_TRUE(Holds(check.output,
                    "\nProblem: the run lock of LogFile=ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock): "
                    "held by a program that is no Kavlor run\n"))
      << check.output;
}

// A node that shows the bulletin to a caller holds it open for reading. Where the system cannot
// replace a file that is open, the run tries again until the node lets go, for as long as it
// waits for any program; when the node holds on, the old bulletin stays, the run says so and
// goes on with the new-user bulletin and the trim.
TEST(HeldFilesTest, BulletinThatACallerIsReadingIsReplacedOrLeftWhole) {
  const struct {
    const char* name;
    DWORD share;
  } cases[] = {
      {"shares reading", FILE_SHARE_READ},
      {"shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"shares reading, writing and deletion",
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Board board;
      HeldFile reader(board.dir.path() / "PCH.BBS", GENERIC_READ, c.share);
      ASSERT_TRUE(reader.open());
      ProcessResult run = board.Run("0.5");
      bool replaced = board.dir.Read("PCH.BBS") != kOldBulletin;
      if (replaced) {
        EXPECT_EQ(run.exit_status, 0) << run.output;
      } else {
        EXPECT_EQ(run.exit_status, 2) << run.output;
        EXPECT_TRUE(Holds(run.output,
                          "\nPCH.BBS is in use by another program; the old bulletin "
                          "stays\n"))
            << run.output;
      }
      // Deletion shared, the bulletin can be put in the old one's place at once.
      if ((c.share & FILE_SHARE_DELETE) != 0) {
        EXPECT_TRUE(replaced) << run.output;
      }
      EXPECT_EQ(reader.Read(), kOldBulletin) << "the caller reads the bulletin whole";
      EXPECT_TRUE(Holds(run.output, "\nTrimming the log file ... done.\n")) << run.output;
      EXPECT_EQ(board.dir.Read("ACTIVITY.LOG"), kRecent);
      EXPECT_TRUE(Holds(board.dir.Read("NEWUSER.BBS"), "NEW CALLER"));
      reader.Close();
      for (const auto& entry : fs::directory_iterator(board.dir.path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(!name.starts_with(".") || name == ".ACTIVITY.LOG.kavlor-lock")
            << "left behind: " << name;
      }
    }
    {
      // The node lets go while the run waits for it.
      Board board;
      HeldFile reader(board.dir.path() / "PCH.BBS", GENERIC_READ, c.share);
      ASSERT_TRUE(reader.open());
      _putenv_s("KAVLOR_WAIT_SECONDS", "60");
      BackgroundProcess run(KavlorBinary(), {}, board.dir.path());
      _putenv_s("KAVLOR_WAIT_SECONDS", "");
      // The new bulletin is written beside the old one before the run tries to put it in place.
      auto written = [&] {
        for (const auto& entry : fs::directory_iterator(board.dir.path())) {
          if (entry.path().filename().string().starts_with(".PCH.BBS.kavlor-")) return true;
        }
        return board.dir.Read("PCH.BBS") != kOldBulletin;
      };
      while (!written() && !run.WaitForEnd(std::chrono::milliseconds(5))) {
      }
      reader.Close();
      std::optional<int> status = run.WaitForEnd(std::chrono::seconds(30));
      EXPECT_EQ(status, 0) << run.Output();
      EXPECT_TRUE(Holds(board.dir.Read("PCH.BBS"), "NEW CALLER")) << run.Output();
    }
  }
}

}  // namespace
}  // namespace kavlor::testing
