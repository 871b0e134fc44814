#include "maint/log_replace.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "doubles/fake_file_system.h"
#include "doubles/trim_helpers.h"
#include "files/atomic_replace.h"
#include "files/file_system.h"
#include "testing/temp_dir.h"

namespace {
// Errors that the next calls of rename() report instead of renaming, first one first.
std::deque<int> rename_errors;
}  // namespace

// Every rename() of the test program comes here, so a test can make one fail even as root.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (!rename_errors.empty()) {
    errno = rename_errors.front();
    rename_errors.pop_front();
    return -1;
  }
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace kavlor {
namespace {

using testing::kHead;
using testing::kOldSession;
using testing::kRecentSession;
using testing::kTrimToday;
using testing::LogOnLine;
using testing::SessionBlock;

void Append(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(ReplaceLogTest, TheTrimmedCopyTakesTheLogsPlace) {
  static const struct {
    const char* name;
    std::string log;
    std::string appended;  // by the BBS between the scan and the last phase
    std::string want;
  } cases[] = {
      {"recent session", kOldSession + kRecentSession, "", kHead + kRecentSession.substr(42)},
      {"lines appended after the scan", kOldSession + kRecentSession, "A\r\nB\r\n",
       kHead + kRecentSession.substr(42) + "A\r\nB\r\n"},
      {"half a line appended", kOldSession + kRecentSession, "A\r\nB",
       kHead + kRecentSession.substr(42) + "A\r\nB"},
      {"log ends inside a line", kOldSession + kRecentSession + "B", "",
       kHead + kRecentSession.substr(42) + "B"},
      {"log ends inside a line that is finished later", kOldSession + kRecentSession + "B", "C\r\n",
       kHead + kRecentSession.substr(42) + "BC\r\n"},
      {"no recent session", kOldSession + kOldSession, "", kOldSession + kOldSession},
      {"recent session appended after the scan", kOldSession, kRecentSession,
       kHead + kRecentSession.substr(42)},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", c.log);
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim({}, settings, kTrimToday);
    testing::TrimRun(trim, settings, [&] { Append(log, c.appended); });
    EXPECT_EQ(dir.Read("LOG.TXT"), c.want) << c.name;
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"}) << c.name;
  }
}

TEST(ReplaceLogTest, LogKeepsItsPermissionBitsOwnerAndLink) {
  testing::TempDir dir;
  std::string real = dir.Write("REAL.TXT", kOldSession + kRecentSession);
  std::filesystem::create_symlink(real, dir.File("LOG.TXT"));
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 1234, 5678), 0);
  }
  Settings settings = testing::TrimSettings(dir.File("LOG.TXT"));
  TrimCopy trim({}, settings, kTrimToday);
  testing::TrimRun(trim, settings);

  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("LOG.TXT")));
  EXPECT_EQ(dir.Read("REAL.TXT"), kHead + kRecentSession.substr(42));
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

TEST(ReplaceLogTest, AFailureBeforeTheRenameLeavesTheLogAsItWas) {
  static const struct {
    const char* name;
    std::function<void(const std::string& temp)> before_phase;
    std::vector<int> rename_errors;
    std::string want_message;
    bool want_where;  // the message names the trimming as where it arose
  } cases[] = {
      {"temporary file gone",
       [](const std::string& temp) { std::filesystem::remove(temp); },
       {},
       std::string(msg::kFileNotFound),
       true},
      {"log shortened meanwhile",
       nullptr,
       {},
       "Log not replaced: <log> was shortened during the run",
       false},
      {"rename refused",
       nullptr,
       {EACCES},
       std::string(msg::kPathFileAccessError) + " (permission denied)",
       true},
      {"rename with an I/O error", nullptr, {EIO}, std::string(msg::kDeviceIoError), true},
      {"log directory full", nullptr, {ENOSPC}, std::string(msg::kDiskFull), true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", kOldSession + kRecentSession);
    Settings settings = testing::TrimSettings(log);
    std::string before;
    {
      TrimCopy trim({}, settings, kTrimToday);
      try {
        testing::TrimRun(trim, settings, [&] {
          if (c.before_phase) c.before_phase(trim.temp_host_path());
          if (c.want_message.starts_with("Log not replaced")) {
            std::filesystem::resize_file(log, 10);
          }
          before = dir.Read("LOG.TXT");
          rename_errors.assign(c.rename_errors.begin(), c.rename_errors.end());
        });
        ADD_FAILURE() << c.name << ": the log was replaced";
      } catch (const RunEnded& end) {
        std::string want = c.want_message;
        if (std::size_t at = want.find("<log>"); at != std::string::npos) want.replace(at, 5, log);
        EXPECT_EQ(end.message(), want) << c.name;
        EXPECT_EQ(end.status(), ExitStatus::kFailure) << c.name;
        EXPECT_EQ(end.where(), c.want_where ? "trimming " + log : "") << c.name;
      }
      rename_errors.clear();
    }
    EXPECT_EQ(dir.Read("LOG.TXT"), before) << c.name;
    // The failed trim takes its temporary file with it.
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"}) << c.name;
  }
}

// Kavlor running as another user than the log's owner cannot hand the new log to the BBS's
// user, so it leaves the log alone and says why.
TEST(ReplaceLogTest, ALogThatCannotKeepItsOwnerIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  testing::TempDir dir;
  std::string log = dir.Write("LOG.TXT", kOldSession + kRecentSession);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
  testing::ChildEnd end = testing::RunInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(5);
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim({}, settings, kTrimToday);
    testing::TrimRun(trim, settings);
  });
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(end.message,
            "Log not replaced: cannot give the trimmed log the owner and group of " + log + "|");
  EXPECT_EQ(dir.Read("LOG.TXT"), kOldSession + kRecentSession);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// A fake board: the log in /BBS, and a run of the trim over the fake file system.
struct FakeBoard {
  testing::FakeFileSystem fs;
  explicit FakeBoard(const std::string& log) {
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/LOG.TXT", log);
  }
  // Trims the log; gives the message of the failure that ended it, "" when none did.
  std::string Trim(const std::function<void()>& between = {}) {
    ScopedFileSystem scope(fs);
    Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
    TrimCopy trim({}, settings, kTrimToday);
    try {
      testing::TrimRun(trim, settings, between);
    } catch (const RunEnded& end) {
      return end.message().empty() ? "(no message)" : end.message();
    }
    return "";
  }
  // The next run: what a killed run left is put back, its leftovers removed, the log trimmed.
  std::string NextRun() {
    {
      ScopedFileSystem scope(fs);
      try {
        FinishInterruptedSwitch({}, "\\BBS\\LOG.TXT");
      } catch (const RunEnded& end) {
        return end.message();
      }
      RemoveLeftovers("/BBS/LOG.TXT");
    }
    return Trim();
  }
};

// Nodes on the board during the switch: node 2 opened the log just before the rename and writes
// its line a moment later, then opens the log again and writes its next line. Each line
// reaches the file its open found, once the lease that holds the open up ends.
struct NodesDuringTheSwitch {
  testing::FakeFileSystem& fs;
  bool renamed = false;
  int after = 0;
  FsError operator()(std::string_view operation, const std::string& path) {
    if (operation == "rename" && path == "/BBS/LOG.TXT" && !renamed) {
      renamed = true;
      fs.NodeWrites("/BBS/LOG.TXT", "NODE 2 LINE 1\r\n");
    } else if (renamed && after++ == 0) {
      fs.NodeWrites("/BBS/LOG.TXT", "NODE 2 LINE 2\r\n");
    }
    return FsError::kNone;
  }
};

// A node's line that reaches the old log during the switch stands in the new log before the
// node's next line, which it wrote into the new log.
TEST(ReplaceLogTest, ANodesLinesStayInTheOrderItWroteThemAcrossTheSwitch) {
  FakeBoard board(kOldSession + kRecentSession);
  NodesDuringTheSwitch nodes{board.fs};
  board.fs.InjectFaults(std::ref(nodes));
  EXPECT_EQ(board.Trim(), "");
  EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"),
            kHead + kRecentSession.substr(42) + "NODE 2 LINE 1\r\nNODE 2 LINE 2\r\n");
  EXPECT_EQ(board.fs.Names("/BBS"), std::vector<std::string>{"LOG.TXT"});
}

// Only a lease proves that no program writes the log; where the system gives none, the log is
// left whole and the run says why.
TEST(ReplaceLogTest, NoProofThatNoProgramWritesTheLogMeansNoTrim) {
  static const struct {
    const char* name;
    FsError lease;
    std::string message;
  } cases[] = {
      {"no leases on this file system", FsError::kUnsupported,
       "Log not trimmed: cannot tell whether a program writes \\BBS\\LOG.TXT (its file system "
       "gives no file leases); nothing was dropped"},
      {"another user's log", FsError::kAccessDenied,
       "Log not trimmed: cannot tell whether a program writes \\BBS\\LOG.TXT (only a run as its "
       "owner or as root may take the lease that tells); nothing was dropped"},
  };
  for (const auto& c : cases) {
    FakeBoard board(kOldSession + kRecentSession);
    board.fs.InjectFaults([&](std::string_view operation, const std::string&) {
      return operation == "lease" ? c.lease : FsError::kNone;
    });
    EXPECT_EQ(board.Trim(), c.message) << c.name;
    EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"), kOldSession + kRecentSession) << c.name;
    EXPECT_EQ(board.fs.Names("/BBS"), std::vector<std::string>{"LOG.TXT"}) << c.name;
  }
}

// A node that opened the log just before the switch and keeps it open would write into the old
// log after the run: the old log keeps its recovery name, and the run says so.
TEST(ReplaceLogTest, AWriterStillOnTheOldLogKeepsItForTheNextRun) {
  FakeBoard board(kOldSession + kRecentSession);
  board.fs.HoldOpenOnRename("/BBS/LOG.TXT");
  EXPECT_EQ(board.Trim(),
            "Log trimmed, but another program still holds the old \\BBS\\LOG.TXT open for "
            "writing; what it writes there is put back by the next run");
  EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"), kHead + kRecentSession.substr(42));
  std::vector<std::string> names = board.fs.Names("/BBS");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".LOG.TXT.kavlor-rest-")) << names[0];
}

// Once the new log is in place, a failure no longer leaves the old one untouched: what a node
// wrote into the old log is still carried over, or kept under the recovery name for the next
// run, which puts it where it belongs.
TEST(ReplaceLogTest, AFaultAfterTheSwitchSaysTheLogWasTrimmedAndLosesNoLine) {
  const std::string tail = "NODE 2 LINE 1\r\nNODE 2 LINE 2\r\n";
  static const struct {
    const char* name;
    std::string_view operation;  // fails with kIo once the log is renamed
    bool taken_in;               // by the run itself
    std::string message;
  } cases[] = {
      {"directory flush fails", "syncdir", true,
       "Log trimmed, but Device I/O error while writing the directory of \\BBS\\LOG.TXT to "
       "the disk"},
      {"reading the old log fails", "read", false,
       "Log trimmed, but Device I/O error while taking in the lines written into the old "
       "\\BBS\\LOG.TXT during the switch; the old log's last lines are kept beside it for the "
       "next run"},
      {"writing the new log fails", "write", false,
       "Log trimmed, but Device I/O error while taking in the lines written into the old "
       "\\BBS\\LOG.TXT during the switch; the old log's last lines are kept beside it for the "
       "next run"},
  };
  for (const auto& c : cases) {
    FakeBoard board(kOldSession + kRecentSession);
    NodesDuringTheSwitch nodes{board.fs};
    bool failing = true;
    board.fs.InjectFaults([&](std::string_view operation, const std::string& path) {
      nodes(operation, path);
      return failing && nodes.renamed && operation == c.operation ? FsError::kIo : FsError::kNone;
    });
    EXPECT_EQ(board.Trim(), c.message) << c.name;
    const std::string trimmed = kHead + kRecentSession.substr(42);
    EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"), trimmed + (c.taken_in ? tail : "NODE 2 LINE 2\r\n"))
        << c.name;
    failing = false;
    EXPECT_EQ(board.NextRun(), "") << c.name;
    EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"), trimmed + tail) << c.name;
    EXPECT_EQ(board.fs.Names("/BBS"), std::vector<std::string>{"LOG.TXT"}) << c.name;
  }
}

// The run ends at each step of a trimming run in turn, the scan included, by a kill (every
// byte written stays) or a power cut (what was not synced is gone), while the BBS appends
// after the scan and a node writes during the switch. The log then begins as the old log or
// the trimmed one; once the next run is over, it is the trimmed log with every line that
// reached a file once, in the order it reached it, and nothing else stands beside it.
TEST(ReplaceLogTest, AKillOrPowerCutAtAnyStepLosesNoLineOnceTheNextRunIsOver) {
  static const struct {
    const char* name;
    bool power_cut;
  } cases[] = {
      {"kill", false},
      {"power cut", true},
  };
  const std::string log = kOldSession + kRecentSession;
  const std::string appended = "A\r\nB\r\n";
  const std::string trimmed = kHead + kRecentSession.substr(42);
  for (const auto& c : cases) {
    // Gives the lines that the BBS and the nodes wrote, in the order they reached a file.
    auto run = [&](FakeBoard& board) {
      std::string written;
      NodesDuringTheSwitch nodes{board.fs};
      board.fs.InjectFaults(std::ref(nodes));
      board.Trim([&] {
        board.fs.AppendToFile("/BBS/LOG.TXT", appended);
        written = appended;
      });
      return written;
    };
    FakeBoard dry(log);
    run(dry);
    ASSERT_EQ(dry.fs.Content("/BBS/LOG.TXT"),
              trimmed + appended + "NODE 2 LINE 1\r\nNODE 2 LINE 2\r\n")
        << c.name;
    const std::uint64_t steps = dry.fs.operations();
    for (std::uint64_t cut = 0; cut <= steps; ++cut) {
      const std::string step = std::string(c.name) + " after step " + std::to_string(cut) + " of " +
                               std::to_string(steps);
      FakeBoard board(log);
      board.fs.CutPowerAfter(cut);
      std::string written = run(board);
      if (c.power_cut) {
        board.fs.LosePower();
      } else {
        board.fs.EndProcess();
      }
      for (const std::string& line : board.fs.landed()) written += line;
      std::optional<std::string> after = board.fs.Content("/BBS/LOG.TXT");
      ASSERT_TRUE(after) << step << ": no log";
      EXPECT_TRUE(after->starts_with(log) || after->starts_with(trimmed)) << step << ": " << *after;
      board.fs.InjectFaults({});
      EXPECT_EQ(board.NextRun(), "") << step;
      EXPECT_EQ(board.fs.Content("/BBS/LOG.TXT"), trimmed + written) << step;
      EXPECT_EQ(board.fs.Names("/BBS"), std::vector<std::string>{"LOG.TXT"}) << step;
    }
  }
}

}  // namespace
}  // namespace kavlor
