#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/board_logs.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kRecent =
    Session("NEW CALLER ONE", LogDate(1)) + Session("NEW CALLER TWO", LogDate(0));
const std::string kLog = Session("OLD CALLER", LogDate(30)) + kRecent;
const std::string kIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n"
    "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n";
const std::string kHeldOpen =
    "Log not trimmed: ACTIVITY.LOG is held open by another program (a node still on line?)";
// A user and group with no name, for the sysop's own runs; "nobody" is the other user.
constexpr std::uint32_t kSysop = 1234;
constexpr std::uint32_t kOtherUser = 65534;

// Sets an environment variable for the runs that follow while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Waits, up to ten seconds, until ready() holds; false when it never did.
bool Await(const std::function<bool()>& ready) {
  Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The board's directory, open to every user, with the INI and the log.
struct Board {
  TempDir dir;
  Board() {
    dir.Write("KAVLOR.INI", kIni);
    dir.Write("ACTIVITY.LOG", kLog);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.File("ACTIVITY.LOG"), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::group_write |
                                                  fs::perms::others_read | fs::perms::others_write);
  }
  std::string Log() const { return dir.Read("ACTIVITY.LOG"); }
  // The names the run may leave: the board's files and what the test put there.
  std::vector<std::string> HiddenNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      // The run lock's file stays beside the log by design.
      if (name.starts_with(".") && !name.ends_with(".kavlor-lock")) names.push_back(name);
    }
    return names;
  }
  // Hands the board's files to user.
  void GiveTo(std::uint32_t user) const {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (::chown(entry.path().c_str(), user, user) != 0) ADD_FAILURE() << entry.path();
    }
    if (::chown(dir.path().c_str(), user, user) != 0) ADD_FAILURE() << dir.path();
  }
};

// A shell command line that runs what follows as user, groups dropped.
std::string As(std::uint32_t user) {
  return "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
         " --clear-groups ";
}

// Nodes that log as a BBS node does and as fast as the shell lets them: for every line, the log
// is opened, the line appended, the log closed; each node numbers its lines from 0, and once
// STOP appears it writes how many lines it wrote to W<node>.count.
class ShellNodes {
 public:
  ShellNodes(const Board& board, int count) : board_(board) {
    for (int w = 1; w <= count; ++w) {
      std::string script = "i=0; while [ ! -e STOP ]; do printf 'W" + std::to_string(w) +
                           " %010d line\\r\\n' $i >> ACTIVITY.LOG; i=$((i+1)); done; echo $i > W" +
                           std::to_string(w) + ".count";
      nodes_.push_back(std::make_unique<BackgroundProcess>(
          "/bin/sh", std::vector<std::string>{"-c", script}, board.dir.path()));
    }
  }
  ~ShellNodes() { Stop(); }
  ShellNodes(const ShellNodes&) = delete;
  ShellNodes& operator=(const ShellNodes&) = delete;

  // Waits until every node has written its line `line`; false when one did not.
  bool AwaitLine(long line) const {
    for (std::size_t w = 1; w <= nodes_.size(); ++w) {
      char text[32];
      std::snprintf(text, sizeof text, "W%zu %010ld line\r\n", w, line);
      if (!Await([&] { return board_.Log().find(text) != std::string::npos; })) return false;
    }
    return true;
  }
  // Stops the nodes; gives how many lines each wrote, none for one that did not end well.
  std::vector<std::optional<long>> Stop() {
    std::vector<std::optional<long>> counts;
    if (nodes_.empty()) return counts;
    board_.dir.Write("STOP", "");
    for (std::size_t w = 1; w <= nodes_.size(); ++w) {
      std::optional<int> status = nodes_[w - 1]->WaitForEnd(std::chrono::seconds(20));
      std::string count = board_.dir.Read("W" + std::to_string(w) + ".count");
      counts.push_back(status == 0 && !count.empty() ? std::optional<long>(std::stol(count))
                                                     : std::nullopt);
    }
    nodes_.clear();
    fs::remove(board_.dir.File("STOP"));
    for (std::size_t w = 1; w <= counts.size(); ++w) {
      fs::remove(board_.dir.File("W" + std::to_string(w) + ".count"));
    }
    return counts;
  }

 private:
  const Board& board_;
  std::vector<std::unique_ptr<BackgroundProcess>> nodes_;
};

// What is wrong with rest, which must hold each node's lines 0 to its count - 1, each once,
// whole and in the order the node wrote them; "" when nothing is.
std::string NodeLineFaults(const std::string& rest,
                           const std::vector<std::optional<long>>& counts) {
  std::map<int, long> next;
  std::string faults;
  int shown = 0;
  auto fault = [&](const std::string& text) {
    if (shown++ < 5) faults += text + "\n";
  };
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = rest.find("\r\n", at);
    if (end == std::string::npos) {
      fault("an unfinished line at the end");
      break;
    }
    std::string line = rest.substr(at, end + 2 - at);
    at = end + 2;
    int w = 0;
    long n = -1;
    char expected[32];
    if (std::sscanf(line.c_str(), "W%d %ld", &w, &n) != 2 ||
        (std::snprintf(expected, sizeof expected, "W%d %010ld line\r\n", w, n), line != expected)) {
      fault("a line no node wrote: " + line);
      continue;
    }
    if (n != next[w]) {
      fault("node " + std::to_string(w) + ": line " + std::to_string(n) + " follows line " +
            std::to_string(next[w] - 1));
    }
    next[w] = std::max(next[w], n + 1);
  }
  for (std::size_t w = 1; w <= counts.size(); ++w) {
    if (!counts[w - 1]) {
      fault("node " + std::to_string(w) + " failed");
    } else if (next[static_cast<int>(w)] != *counts[w - 1]) {
      fault("node " + std::to_string(w) + " wrote " + std::to_string(*counts[w - 1]) +
            " lines, the log's last is " + std::to_string(next[static_cast<int>(w)] - 1));
    }
  }
  return faults;
}

// The part of the log after what the trim kept of the board's own log (or the whole of it).
std::string NodePart(const std::string& log, bool trimmed) {
  const std::string& kept = trimmed ? kRecent : kLog;
  return log.starts_with(kept) ? log.substr(kept.size()) : "the log does not begin as it should";
}

// Nodes that log line by line as fast as a shell loop can while the log is trimmed: the trim
// takes place, and each node's lines stand in the log once each, in the order it wrote them.
TEST(LiveBoardTest, NodesWritingAsFastAsTheyCanKeepEveryLineInOrder) {
  for (int count = 1; count <= 3; ++count) {
    SCOPED_TRACE(std::to_string(count) + " nodes");
    Board board;
    ShellNodes nodes(board, count);
    ASSERT_TRUE(nodes.AwaitLine(10));
    ProcessResult result = RunProcess(KavlorBinary(), {}, board.dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_NE(result.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
        << result.output;
    // The nodes go on into the new log before they stop.
    ASSERT_TRUE(nodes.AwaitLine(3000));
    std::vector<std::optional<long>> counts = nodes.Stop();
    EXPECT_EQ(NodeLineFaults(NodePart(board.Log(), true), counts), "");
    EXPECT_EQ(board.HiddenNames(), std::vector<std::string>{});
  }
}

// A writer that holds the log open where Kavlor cannot see it in the process table: only the
// lease can tell, and the log is left whole; where the lease cannot tell either, the log is
// left whole all the same and the run says why.
TEST(LiveBoardTest, AWriterKavlorCannotSeeStopsTheTrim) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make PID and mount namespaces";
  if (RunProcess("/bin/sh", {"-c", "unshare -p -f -m --mount-proc true"}, ".").exit_status != 0) {
    GTEST_SKIP() << "this machine lets no PID namespace be made (unshare -p failed)";
  }
  const std::string kavlor = KavlorBinary();
  static const struct {
    const char* name;
    std::string run;  // the shell command line of the run
    std::vector<std::pair<long, int>> failing_syscalls;
    std::string line;
  } cases[] = {
      {"Kavlor in a PID namespace of its own",
       "unshare -p -f -m --mount-proc " + kavlor,
       {},
       kHeldOpen + "\n"},
      {"the writer under another user, /proc with hidepid=2",
       "unshare -m sh -c 'mount -t proc -o hidepid=2 proc /proc && exec " + As(kSysop) + kavlor +
           "'",
       {},
       kHeldOpen + "\n"},
      {"no lease allowed, the writer in another PID namespace",
       "unshare -p -f -m --mount-proc " + kavlor,
       {{SYS_fcntl, EINVAL}},
       "Log not trimmed: cannot tell whether a program writes ACTIVITY.LOG (its file system "
       "gives no file leases); nothing was dropped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.GiveTo(kSysop);
    // A node on line: it holds the log open for writing and writes a line now and then.
    BackgroundProcess node(
        "/bin/sh",
        {"-c", As(kOtherUser) +
                   "sh -c 'exec 3>>ACTIVITY.LOG; echo holding; while [ ! -e STOP ]; do "
                   "printf \"NODE LINE\\r\\n\" >&3; sleep 0.05; done'"},
        board.dir.path());
    ASSERT_TRUE(Await([&] { return node.Output().find("holding") != std::string::npos; }));
    ScopedEnv wait("KAVLOR_WAIT_SECONDS", "0.5");
    RunOptions options;
    options.failing_syscalls = c.failing_syscalls;
    ProcessResult result = RunProcess("/bin/sh", {"-c", c.run}, board.dir.path(), options);
    std::string before_stop = board.Log();
    board.dir.Write("STOP", "");
    ASSERT_TRUE(node.WaitForEnd(std::chrono::seconds(10)));
    EXPECT_EQ(result.exit_status, 2) << result.output;
    EXPECT_NE(result.output.find("\nTrimming the log file ... \n" + c.line), std::string::npos)
        << result.output;
    // Every line the node wrote is in the log, after the whole old log.
    std::string log = board.Log();
    EXPECT_TRUE(log.starts_with(kLog)) << log.substr(0, 200);
    EXPECT_TRUE(log.starts_with(before_stop));
    EXPECT_EQ(board.HiddenNames(), std::vector<std::string>{});
  }
}

// Another user's `tail -f` of a log that every user may read never stops the sysop's trim.
TEST(LiveBoardTest, AReaderNeverStopsTheTrim) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as the sysop and as another user";
  Board board;
  board.GiveTo(kSysop);
  BackgroundProcess reader("/bin/sh", {"-c", As(kOtherUser) + "tail -f ACTIVITY.LOG"},
                           board.dir.path());
  // tail shows the log's last lines once it has the log open.
  ASSERT_TRUE(Await([&] { return reader.Output().find("logged off") != std::string::npos; }))
      << reader.Output();
  ScopedEnv wait("KAVLOR_WAIT_SECONDS", "1");
  ProcessResult result =
      RunProcess("/bin/sh", {"-c", As(kSysop) + KavlorBinary()}, board.dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(board.Log(), kRecent);
}

// A Ctrl-C or a termination during the wait for a node that holds the log ends the run at
// once, with its signal's status, the log whole and no temporary file left.
TEST(LiveBoardTest, ASignalEndsTheWaitForANodeAtOnce) {
  static const struct {
    const char* name;
    int signal;
    int exit_status;
  } cases[] = {
      {"Ctrl-C", SIGINT, 130},
      {"termination", SIGTERM, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    BackgroundProcess node(
        "/bin/sh",
        {"-c", "exec 3>>ACTIVITY.LOG; echo holding; while [ ! -e STOP ]; do sleep 0.05; done"},
        board.dir.path());
    ASSERT_TRUE(Await([&] { return node.Output().find("holding") != std::string::npos; }));
    // Far longer than the test waits: the run must not sit the wait out.
    ScopedEnv wait("KAVLOR_WAIT_SECONDS", "60");
    RunOptions options;
    options.interrupt_after = "Trimming the log file ... ";
    options.interrupt_signal = c.signal;
    Clock::time_point start = Clock::now();
    ProcessResult result = RunProcess(KavlorBinary(), {}, board.dir.path(), options);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the run sat the wait out";
    board.dir.Write("STOP", "");
    ASSERT_TRUE(node.WaitForEnd(std::chrono::seconds(10)));
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    EXPECT_NE(result.output.find("\nInterrupted: no file was left half written.\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(board.Log(), kLog);
    EXPECT_EQ(board.HiddenNames(), std::vector<std::string>{});
  }
}

// A run killed in the window of the switch, while nodes append as fast as they can: the old
// log's lines that were not yet in the new one stay under a recovery name, and the next run
// puts them where they belong before anything else; no line is missing, none stands twice,
// each node's lines stand in order.
TEST(LiveBoardTest, ARunKilledDuringTheSwitchLosesNoLine) {
  if (RunProcess("/bin/sh", {"-c", "strace -qq -e trace=none true"}, ".").exit_status != 0) {
    GTEST_SKIP() << "strace cannot trace here; it widens the window of the switch";
  }
  Board board;
  ShellNodes nodes(board, 2);
  ASSERT_TRUE(nodes.AwaitLine(10));
  struct stat before {};
  ASSERT_EQ(::stat(board.dir.File("ACTIVITY.LOG").c_str(), &before), 0);
  // The rename returns a second late, so the kill finds the new log in place and the old
  // one's last lines not yet taken in.
  BackgroundProcess run("/bin/sh",
                        {"-c",
                         "echo $$ > RUN.PID; exec strace -f -qq -o /dev/null -e "
                         "trace=rename,renameat,renameat2 -e "
                         "inject=rename,renameat,renameat2:delay_exit=1000000 " +
                             KavlorBinary()},
                        board.dir.path());
  ASSERT_TRUE(Await([&] {
    struct stat now {};
    return ::stat(board.dir.File("ACTIVITY.LOG").c_str(), &now) == 0 && now.st_ino != before.st_ino;
  })) << "the log was never switched";
  // The traced run is strace's only child.
  std::string tracer = board.dir.Read("RUN.PID");
  tracer = tracer.substr(0, tracer.find('\n'));
  std::ifstream listed("/proc/" + tracer + "/task/" + tracer + "/children");
  std::string children;
  listed >> children;
  ASSERT_FALSE(children.empty()) << "no traced run";
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(children)), SIGKILL), 0);
  run.WaitForEnd(std::chrono::seconds(10));
  fs::remove(board.dir.File("RUN.PID"));
  bool kept = false;
  for (const std::string& name : board.HiddenNames()) {
    if (name.find(".kavlor-rest-") != std::string::npos) kept = true;
  }
  EXPECT_TRUE(kept) << "no recovery name: the kill came too late to show anything";
  ProcessResult next = RunProcess(KavlorBinary(), {}, board.dir.path());
  EXPECT_EQ(next.exit_status, 0) << next.output;
  ASSERT_TRUE(nodes.AwaitLine(2000));
  std::vector<std::optional<long>> counts = nodes.Stop();
  EXPECT_EQ(NodeLineFaults(NodePart(board.Log(), true), counts), "");
  EXPECT_EQ(board.HiddenNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavlor::testing
