#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/board_logs.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRecent =
    Session("NEW CALLER ONE", LogDate(1)) + Session("NEW CALLER TWO", LogDate(0));
const std::string kLog = Session("OLD CALLER", LogDate(30)) + kRecent;
const std::string kIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n"
    "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n";
const std::string kInUse = "Log not trimmed: ACTIVITY.LOG is in use by another program";
const std::string kHeldOpen =
    "Log not trimmed: ACTIVITY.LOG is held open by another program (a node still on line?)";

// The helper that appends lines as a BBS node does.
std::string AppenderBinary() {
  const char* binary = std::getenv("KAVLOR_APPEND_LINES");
  return fs::absolute(binary != nullptr ? binary : KAVLOR_DEFAULT_APPEND_LINES).string();
}

// The line that the helper appends as its number-th.
std::string AppendedLine(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "APPENDED LINE %06d\r\n", number);
  return line;
}

// A board whose log is trimmed on every run.
struct Board {
  TempDir dir;
  Board() {
    dir.Write("KAVLOR.INI", kIni);
    dir.Write("ACTIVITY.LOG", kLog);
  }
  // A run waits a little for a writer that holds the log open, not the ten seconds of a real one.
  ProcessResult Run() const {
    _putenv_s("KAVLOR_WAIT_SECONDS", "0.5");
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
    _putenv_s("KAVLOR_WAIT_SECONDS", "");
    return result;
  }
};

// True when bytes hold part.
bool Holds(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

// What is wrong with rest, which must consist of the node's lines 1 to count, each once,
// whole and in the order the node wrote them; "" when nothing is.
std::string LineFaults(const std::string& rest, int count) {
  std::map<std::string, int> seen;
  std::string order;
  int next = 1;
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = rest.find("\r\n", at);
    if (end == std::string::npos) return "an unfinished line at the end";
    std::string line = rest.substr(at, end + 2 - at);
    ++seen[line];
    if (next <= count && line != AppendedLine(next) && order.empty()) {
      order = "out of order: " + line.substr(0, line.size() - 2) + " where line " +
              std::to_string(next) + " belongs\n";
    }
    ++next;
    at = end + 2;
  }
  std::string missing, twice;
  for (int i = 1; i <= count; ++i) {
    auto found = seen.find(AppendedLine(i));
    if (found == seen.end()) {
      missing += " " + std::to_string(i);
    } else {
      if (found->second > 1) twice += " " + std::to_string(i);
      seen.erase(found);
    }
  }
  std::string faults = order;
  if (!missing.empty()) faults += "lost:" + missing + "\n";
  if (!twice.empty()) faults += "written twice:" + twice + "\n";
  for (const auto& [line, times] : seen) faults += "never written by the node: " + line;
  return faults;
}

// How a BBS node opens the log to append to it: sharing deletion too, or not.
struct NodeSharing {
  const char* name;
  const char* share;     // the helper's argument
  bool trim_may_refuse;  // whether a trim may meet the log held and leave it whole
};

// A node that opens, appends to and closes the log while Kavlor trims it: every line the
// node wrote is in the log afterwards, once and in the order it wrote them, whether the trim
// took place or found the log in use.
TEST(LogSharingTest, TrimWhileANodeAppendsLosesNoLine) {
  const NodeSharing cases[] = {
      {"node shares deletion", "all", false},
      {"node shares reading and writing only", "read-write", true},
  };
  constexpr int kLines = 300;
  for (const NodeSharing& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      Board board;
      BackgroundProcess node(AppenderBinary(),
                             {board.dir.File("ACTIVITY.LOG"), std::to_string(kLines), "1", c.share},
                             board.dir.path());
      // The trim starts once the node is at work.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!Holds(board.dir.Read("ACTIVITY.LOG"), AppendedLine(5)) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ProcessResult result = board.Run();
      std::optional<int> node_status = node.WaitForEnd(std::chrono::seconds(30));
      ASSERT_EQ(node_status, 0) << node.Output();
      EXPECT_TRUE(Holds(board.dir.Read("ACTIVITY.LOG"), AppendedLine(kLines)))
          << "the trim ended after the node had written its last line";

      std::string log = board.dir.Read("ACTIVITY.LOG");
      std::string kept = kRecent;
      if (result.exit_status != 0) {
        EXPECT_TRUE(c.trim_may_refuse) << result.output;
        EXPECT_EQ(result.exit_status, 2) << result.output;
        EXPECT_TRUE(Holds(result.output, "\n" + kInUse + "\n") ||
                    Holds(result.output, "\n" + kHeldOpen + "\n"))
            << result.output;
        kept = kLog;
      }
      ASSERT_TRUE(log.starts_with(kept)) << result.output;
      EXPECT_EQ(LineFaults(log.substr(kept.size()), kLines), "") << result.output;
    }
  }
}

// The log that another program holds open.
class HeldLog {
 public:
  HeldLog(const std::string& path, DWORD share)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldLog() { CloseHandle(handle_); }
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(LogSharingTest, LogHeldOpenWithoutDeleteSharingIsLeftWholeAndSaysSo) {
  Board board;
  HeldLog held(board.dir.File("ACTIVITY.LOG"), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(held.open());
  ProcessResult result = board.Run();
  EXPECT_EQ(result.exit_status, 2) << result.output;
  // A program that writes the log is waited for, then the log is left to it.
  EXPECT_TRUE(Holds(result.output, "\nTrimming the log file ... " + kHeldOpen + "\n") ||
              Holds(result.output, "\n" + kHeldOpen + "\n"))
      << result.output;
  EXPECT_EQ(board.dir.Read("ACTIVITY.LOG"), kLog);
  EXPECT_TRUE(Holds(board.dir.Read("PCH.BBS"), "NEW CALLER TWO")) << "the bulletin is written";
  for (const auto& entry : fs::directory_iterator(board.dir.path())) {
    std::string name = entry.path().filename().string();
    // The run lock's file stays for the next run.
    EXPECT_FALSE(name.starts_with(".ACTIVITY.LOG") && name != ".ACTIVITY.LOG.kavlor-lock")
        << "left behind: " << entry.path();
  }
}

// A log that another program holds open for writing, sharing its deletion: left whole with the
// message, as without delete sharing.
TEST(LogSharingTest, LogHeldOpenForWritingWithDeleteSharingIsLeftToItsWriter) {
  Board board;
  HeldLog held(board.dir.File("ACTIVITY.LOG"),
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(held.open());
  ProcessResult result = board.Run();
  // Even where the system could put the new log in its place, the program would go on writing
  // into the old one and lose its lines, so the log is left to it.
  EXPECT_EQ(result.exit_status, 2) << result.output;
  EXPECT_TRUE(Holds(result.output, "\n" + kHeldOpen + "\n")) << result.output;
  EXPECT_EQ(board.dir.Read("ACTIVITY.LOG"), kLog);
}

}  // namespace
}  // namespace kavlor::testing
