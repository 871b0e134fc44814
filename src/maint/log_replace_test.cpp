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
using testing::LogOnLine;
using testing::SessionBlock;

constexpr CalendarDate kToday = {6, 15, 2026};
const std::string kOld = SessionBlock(LogOnLine("01/01/26"));
const std::string kRecent = SessionBlock(LogOnLine("06/14/26"));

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
      {"recent session", kOld + kRecent, "", kHead + kRecent.substr(42)},
      {"lines appended after the scan", kOld + kRecent, "A\r\nB\r\n",
       kHead + kRecent.substr(42) + "A\r\nB\r\n"},
      {"half a line appended", kOld + kRecent, "A\r\nB", kHead + kRecent.substr(42) + "A\r\nB"},
      {"log ends inside a line", kOld + kRecent + "B", "", kHead + kRecent.substr(42) + "B"},
      {"log ends inside a line that is finished later", kOld + kRecent + "B", "C\r\n",
       kHead + kRecent.substr(42) + "BC\r\n"},
      {"no recent session", kOld + kOld, "", ""},
      {"recent session appended after the scan", kOld, kRecent, kHead + kRecent.substr(42)},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", c.log);
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim(settings, kToday);
    testing::TrimRun(trim, settings, [&] { Append(log, c.appended); });
    EXPECT_EQ(dir.Read("LOG.TXT"), c.want) << c.name;
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"}) << c.name;
  }
}

TEST(ReplaceLogTest, LogKeepsItsPermissionBitsOwnerAndLink) {
  testing::TempDir dir;
  std::string real = dir.Write("REAL.TXT", kOld + kRecent);
  std::filesystem::create_symlink(real, dir.File("LOG.TXT"));
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 1234, 5678), 0);
  }
  Settings settings = testing::TrimSettings(dir.File("LOG.TXT"));
  TrimCopy trim(settings, kToday);
  testing::TrimRun(trim, settings);

  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("LOG.TXT")));
  EXPECT_EQ(dir.Read("REAL.TXT"), kHead + kRecent.substr(42));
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
      {"rename refused", nullptr, {EACCES}, std::string(msg::kPathFileAccessError), true},
      {"rename with an I/O error", nullptr, {EIO}, std::string(msg::kDeviceIoError), true},
      {"log directory full", nullptr, {ENOSPC}, std::string(msg::kDiskFull), true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", kOld + kRecent);
    Settings settings = testing::TrimSettings(log);
    std::string before;
    {
      TrimCopy trim(settings, kToday);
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
  std::string log = dir.Write("LOG.TXT", kOld + kRecent);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
  testing::ChildEnd end = testing::RunInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(5);
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim(settings, kToday);
    testing::TrimRun(trim, settings);
  });
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(end.message,
            "Log not replaced: cannot give the trimmed log the owner and group of " + log + "|");
  EXPECT_EQ(dir.Read("LOG.TXT"), kOld + kRecent);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// A node that opened the log just before the switch and keeps it open writes into the old
// log once the recovery is over; the run names that risk instead of claiming success.
TEST(ReplaceLogTest, AWriterStillOnTheOldLogWhenTheRecoveryEndsIsNamed) {
  testing::FakeFileSystem fs;
  fs.AddDirectory("/BBS");
  fs.AddFile("/BBS/LOG.TXT", kOld + kRecent);
  fs.HoldOpenOnRename("/BBS/LOG.TXT");
  ScopedFileSystem scope(fs);
  Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
  TrimCopy trim(settings, kToday);
  try {
    testing::TrimRun(trim, settings);
    ADD_FAILURE() << "the run claimed success";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.message(),
              "Log trimmed, but another program still holds the old \\BBS\\LOG.TXT open for "
              "writing; what it writes there now is lost");
    EXPECT_EQ(end.status(), ExitStatus::kFailure);
  }
  EXPECT_EQ(fs.Content("/BBS/LOG.TXT"), kHead + kRecent.substr(42));
}

// Once the new log is in place, a failure no longer leaves the old one untouched: what a node
// wrote into the old log (here a line it had not finished at the scan) is still carried over,
// and the failure says the log was trimmed.
TEST(ReplaceLogTest, AFaultAfterTheSwitchStillRecoversAndSaysTheLogWasTrimmed) {
  const std::string unfinished = "NODE 2 UPLOADED FILE";
  const std::string log = kOld + kRecent + unfinished;
  static const struct {
    const char* name;
    std::string_view operation;  // fails with kIo once the log is renamed
    bool recovered;
    std::string message;
  } cases[] = {
      {"directory flush fails", "syncdir", true,
       "Log trimmed, but Device I/O error while writing the directory of \\BBS\\LOG.TXT to "
       "the disk"},
      {"reading the old log fails", "read", false,
       "Log trimmed, but Device I/O error while recovering the lines written into the old "
       "\\BBS\\LOG.TXT during the switch; some may be missing"},
      {"writing the new log fails", "write", false,
       "Log trimmed, but Device I/O error while recovering the lines written into the old "
       "\\BBS\\LOG.TXT during the switch; some may be missing"},
  };
  for (const auto& c : cases) {
    testing::FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/LOG.TXT", log);
    bool renamed = false;
    fs.InjectFaults([&](std::string_view operation, const std::string& path) {
      if (operation == "rename" && path == "/BBS/LOG.TXT") renamed = true;
      return renamed && operation == c.operation ? FsError::kIo : FsError::kNone;
    });
    ScopedFileSystem scope(fs);
    Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
    {
      TrimCopy trim(settings, kToday);
      try {
        testing::TrimRun(trim, settings);
        ADD_FAILURE() << c.name << ": the run claimed success";
      } catch (const RunEnded& end) {
        EXPECT_EQ(end.message(), c.message) << c.name;
        EXPECT_EQ(end.status(), ExitStatus::kFailure) << c.name;
      }
    }
    std::string trimmed = kHead + kRecent.substr(42) + (c.recovered ? unfinished : "");
    EXPECT_EQ(fs.Content("/BBS/LOG.TXT"), trimmed) << c.name;
    EXPECT_EQ(fs.Names("/BBS"), std::vector<std::string>{"LOG.TXT"}) << c.name;
  }
}

// A node that writes a line in two calls into the new log while the old log's tail is carried
// over: the recovered line waits for the node's line end, and goes in anyway, saying so, when
// that does not come. A line that an old DOS program ends with a CR alone is finished.
TEST(ReplaceLogTest, RecoveredLinesDoNotLandInsideANodesUnfinishedLine) {
  const std::string recovered = "NODE 2 RECOVERED LINE\r\n";
  static const struct {
    const char* name;
    std::string begun;     // what the node has written when the recovery starts
    std::string finished;  // what it writes a little later, to end its line
    std::string after_trim;
    std::string message;
  } cases[] = {
      {"the node finishes its line", "NODE 3 HALF ", "A LINE\r\n",
       "NODE 3 HALF A LINE\r\nNODE 2 RECOVERED LINE\r\n", ""},
      {"the node never finishes its line", "NODE 3 HALF ", "",
       "NODE 3 HALF NODE 2 RECOVERED LINE\r\n",
       "Log trimmed, but lines recovered from the old \\BBS\\LOG.TXT had to follow a line "
       "another program had not finished"},
      {"the node's line ends with a CR alone", "NODE 3 DOS LINE\r", "",
       "NODE 3 DOS LINE\rNODE 2 RECOVERED LINE\r\n", ""},
  };
  for (const auto& c : cases) {
    testing::FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/LOG.TXT", kOld + kRecent);
    bool renamed = false;
    int reads_after = 0;
    fs.InjectFaults([&](std::string_view operation, const std::string& path) {
      if (operation == "rename" && path == "/BBS/LOG.TXT" && !renamed) {
        // Node 2 opened the old log just before the switch and writes its line there.
        fs.AppendToFile("/BBS/LOG.TXT", recovered);
        renamed = true;
      } else if (renamed && operation == "read" && reads_after++ == 0) {
        // Node 3 has begun its line in the new log.
        fs.AppendToFile("/BBS/LOG.TXT", c.begun);
      } else if (renamed && operation == "read" && reads_after == 20) {
        fs.AppendToFile("/BBS/LOG.TXT", c.finished);
      }
      return FsError::kNone;
    });
    ScopedFileSystem scope(fs);
    Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
    TrimCopy trim(settings, kToday);
    std::string message;
    try {
      testing::TrimRun(trim, settings);
    } catch (const RunEnded& end) {
      message = end.message();
    }
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(fs.Content("/BBS/LOG.TXT"), kHead + kRecent.substr(42) + c.after_trim) << c.name;
  }
}

// The power is cut after each step of a trimming run in turn, the scan included; the disk then
// holds the old log whole or exactly the trimmed one, and once the run ended, the trimmed one.
TEST(ReplaceLogTest, APowerCutAtAnyStepLeavesTheOldOrTheTrimmedLog) {
  static const struct {
    const char* name;
  } cases[] = {
      {"temporary file beside the log"},
  };
  const std::string log = kOld + kRecent;
  // Lines the BBS appends between the scan and the replacement: only the last phase takes
  // them in, so only its sync brings them to the disk.
  const std::string appended = "A\r\nB\r\n";
  const std::string trimmed = kHead + kRecent.substr(42) + appended;
  for (const auto& c : cases) {
    auto fresh = [&](testing::FakeFileSystem& fs) {
      fs.AddDirectory("/BBS");
      fs.AddFile("/BBS/LOG.TXT", log);
    };
    // Gives whether the BBS appended its lines before the run stopped.
    auto run = [&](testing::FakeFileSystem& fs) {
      bool bbs_appended = false;
      ScopedFileSystem scope(fs);
      Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
      TrimCopy trim(settings, kToday);
      try {
        testing::TrimRun(trim, settings, [&] {
          fs.AppendToFile("/BBS/LOG.TXT", appended);
          bbs_appended = true;
        });
      } catch (const RunEnded& end) {
        // Once the log is renamed, the failure says it was trimmed.
        EXPECT_TRUE(end.message() == msg::kDeviceIoError ||
                    end.message().starts_with("Log trimmed, but Device I/O error"))
            << c.name << ": " << end.message();
      }
      return bbs_appended;
    };
    testing::FakeFileSystem dry;
    fresh(dry);
    run(dry);
    ASSERT_EQ(dry.Content("/BBS/LOG.TXT"), trimmed) << c.name;
    const std::uint64_t steps = dry.operations();
    for (std::uint64_t cut = 0; cut <= steps; ++cut) {
      testing::FakeFileSystem fs;
      fresh(fs);
      fs.CutPowerAfter(cut);
      const std::string old = run(fs) ? log + appended : log;
      fs.LosePower();
      std::optional<std::string> after = fs.Content("/BBS/LOG.TXT");
      const std::string step = std::string(c.name) + ", power cut after step " +
                               std::to_string(cut) + " of " + std::to_string(steps);
      if (cut < steps) {
        EXPECT_TRUE(after == old || after == trimmed)
            << step << ": " << (after ? std::to_string(after->size()) + " bytes" : "no log");
      } else {
        EXPECT_EQ(after, trimmed) << step;
      }
    }
  }
}

}  // namespace
}  // namespace kavlor
