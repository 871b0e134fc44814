#include "maint/trim_archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "doubles/fake_file_system.h"
#include "doubles/trim_helpers.h"
#include "files/atomic_replace.h"
#include "files/file_system.h"
#include "maint/log_replace.h"
#include "maint/trim_plan.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::LogOnLine;
using testing::SessionBlock;

// A session of the BBS's log on date (MM/DD/YY).
std::string SessionOn(std::string_view date) { return SessionBlock(LogOnLine(date)); }

// A trimming run with an archive, as the run's last phase makes it: the scan, then the log
// replaced, the dropped part archived just before the switch.
void ArchivingTrim(const Settings& settings, const CalendarDate& today,
                   const std::string& archive) {
  TrimCopy trim({}, settings, today);
  {
    InputFile log = InputFile::Open({}, settings.LogFile);
    LineReader reader(log);
    testing::ScanInto(trim, reader);
  }
  ReplaceLog(trim, {}, settings.LogFile, [&](ByteSource& log) {
    TrimPlan plan = PlanTrim(trim, log, EndAtSwitch(trim, log));
    ArchiveDropped({}, archive, log, plan.dropped_bytes);
  });
}

// The output of a shell command and whether it ended with status 0.
std::string Shell(const std::string& command, bool& ok) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ok = false;
    return out;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ok = ::pclose(pipe) == 0;
  return out;
}

// What zcat gives of the archive file at path; fails the test when gzip -t rejects it.
std::string Unzipped(const std::string& path, const std::string& what) {
  bool ok = false;
  Shell("gzip -t '" + path + "' 2>&1", ok);
  EXPECT_TRUE(ok) << what << ": gzip -t rejects the archive";
  std::string bytes = Shell("zcat '" + path + "'", ok);
  EXPECT_TRUE(ok) << what;
  return bytes;
}

TEST(TrimArchiveTest, ArchiveAndLogGiveBackEverythingTheBbsWrote) {
  testing::TempDir dir;
  std::string written = SessionOn("06/01/26") + SessionOn("06/03/26") + SessionOn("06/09/26");
  Settings settings = testing::TrimSettings(dir.Write("ACTIVITY.LOG", written), 3);
  const std::string archive = dir.File("ACT-2026.LOG.GZ");
  static const struct {
    CalendarDate today;
    std::string appended;  // by the BBS after the trim
  } days[] = {
      {{6, 10, 2026}, SessionOn("06/10/26")},
      {{6, 11, 2026}, SessionOn("06/11/26")},
      {{6, 14, 2026}, SessionOn("06/14/26") + SessionOn("06/14/26")},
      {{6, 14, 2026}, SessionOn("06/20/26")},  // nothing more to drop: no member
      {{6, 20, 2026}, ""},
      {{7, 30, 2026}, ""},  // no recent session: the whole log goes
  };
  int day = 0;
  for (const auto& d : days) {
    ++day;
    ArchivingTrim(settings, d.today, archive);
    std::string what = "trim " + std::to_string(day);
    EXPECT_EQ(Unzipped(archive, what) + dir.Read("ACTIVITY.LOG"), written) << what;
    std::string log = dir.Read("ACTIVITY.LOG");
    dir.Write("ACTIVITY.LOG", log + d.appended);
    written += d.appended;
  }
}

TEST(TrimArchiveTest, NameTakesTheRunsDate) {
  static const struct {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"ACT-%Y.LOG.GZ", "ACT-2027.LOG.GZ"},
      {"C:\\LOGS\\%Y\\%m-%d.GZ", "C:\\LOGS\\2027\\01-04.GZ"},
      {"100%.GZ", "100%.GZ"},
      {"%x%", "%x%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveName(c.pattern, {1, 4, 2027}), c.want) << c.pattern;
}

// A run killed after its member reached the disk but before the switch, and one killed while
// writing its member: the next run cuts that member off, so each dropped byte is archived once.
TEST(TrimArchiveTest, NextRunCutsOffAKilledRunsMember) {
  testing::TempDir dir;
  const std::string log = SessionOn("01/01/26") + SessionOn("01/02/26");
  InputFile source = InputFile::Open({}, dir.Write("ACTIVITY.LOG", log));
  const std::string archive = dir.File("A.GZ");
  ArchiveDropped({}, archive, source, 100);
  ArchiveDropped({}, archive, source, 0);
  EXPECT_EQ(dir.Read("A.GZ"), "") << "the log still starts with that member's bytes";

  // An earlier trim's member, whose trim happened: its bytes are no longer in the log.
  const std::string gone = SessionOn("12/31/25");
  {
    InputFile earlier_log = InputFile::Open({}, dir.Write("EARLIER.LOG", gone));
    ArchiveDropped({}, archive, earlier_log, gone.size());
  }
  const std::string earlier = dir.Read("A.GZ");
  ArchiveDropped({}, archive, source, log.size());
  const std::string whole = dir.Read("A.GZ");
  static const struct {
    const char* name;
    std::string archive;
  } kills[] = {
      {"killed after the member was written", whole},
      {"killed inside the header", whole.substr(0, earlier.size() + 20)},
      {"killed inside the body", whole.substr(0, whole.size() - 12)},
      {"killed before the trailer's last byte", whole.substr(0, whole.size() - 1)},
  };
  for (const auto& k : kills) {
    dir.Write("A.GZ", k.archive);
    ArchiveDropped({}, archive, source, log.size());
    EXPECT_EQ(Unzipped(archive, k.name), gone + log) << k.name;
  }
}

TEST(TrimArchiveTest, AnArchiveThatCannotBeWrittenLeavesTheLogWhole) {
  const std::string log = SessionOn("06/01/26") + SessionOn("06/14/26");
  static const struct {
    const char* name;
    std::string archive;
    std::string_view failing;  // an operation on the archive that fails with kNoSpace
  } cases[] = {
      {"its directory is missing", "\\NODIR\\A.GZ", ""},
      {"the disk is full", "\\BBS\\A.GZ", "write"},
  };
  for (const auto& c : cases) {
    testing::FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/LOG.TXT", log);
    fs.InjectFaults([&](std::string_view operation, const std::string& path) {
      return operation == c.failing && path == "/BBS/A.GZ" ? FsError::kNoSpace : FsError::kNone;
    });
    ScopedFileSystem scope(fs);
    Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
    try {
      ArchivingTrim(settings, {6, 15, 2026}, c.archive);
      ADD_FAILURE() << c.name << ": the trim claimed success";
    } catch (const RunEnded& end) {
      EXPECT_EQ(end.status(), ExitStatus::kFailure) << c.name;
      EXPECT_TRUE(end.message().starts_with("Log not trimmed: the archive " + c.archive))
          << c.name << ": " << end.message();
    }
    EXPECT_EQ(fs.Content("/BBS/LOG.TXT"), log) << c.name;
    EXPECT_EQ(fs.Content("/BBS/A.GZ").value_or(""), "") << c.name;
  }
}

// Power lost after every step of a trim with an archive: what is on the disk is a valid archive
// and a whole log, and the next run leaves each dropped byte in the archive exactly once.
TEST(TrimArchiveTest, PowerCutAtEveryStepLosesAndDoublesNothing) {
  const std::string log = SessionOn("06/01/26") + SessionOn("06/02/26") + SessionOn("06/14/26");
  testing::TempDir dir;
  for (std::uint64_t steps = 0;; ++steps) {
    testing::FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/LOG.TXT", log);
    Settings settings = testing::TrimSettings("\\BBS\\LOG.TXT");
    bool finished = false;
    {
      ScopedFileSystem scope(fs);
      fs.CutPowerAfter(steps);
      try {
        ArchivingTrim(settings, {6, 15, 2026}, "\\BBS\\A.GZ");
        finished = true;
      } catch (const RunEnded&) {
      }
      fs.LosePower();
    }
    std::string what = "power lost after " + std::to_string(steps) + " steps";
    std::string on_disk = fs.Content("/BBS/A.GZ").value_or("");
    std::string path = dir.Write("A.GZ", on_disk);
    std::string archived = on_disk.empty() ? "" : Unzipped(path, what);
    std::string now = fs.Content("/BBS/LOG.TXT").value_or("");
    // Until the next run, a member whose trim did not happen may stand in the archive.
    EXPECT_TRUE(now == log || archived + now == log) << what;
    {
      ScopedFileSystem scope(fs);
      ArchivingTrim(settings, {6, 15, 2026}, "\\BBS\\A.GZ");
    }
    dir.Write("A.GZ", fs.Content("/BBS/A.GZ").value_or(""));
    EXPECT_EQ(Unzipped(path, what + ", then a run") + fs.Content("/BBS/LOG.TXT").value_or(""), log)
        << what;
    if (finished) break;
  }
}

// Appends bytes to the file at path in one write, as a node of the BBS does.
void AppendInOneWrite(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::_exit(9);
  }
  ::close(fd);
}

// Each line of text and how often it stands there.
std::map<std::string, int> LineCounts(const std::string& text) {
  std::map<std::string, int> counts;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    end = end == std::string::npos ? text.size() : end + 2;
    ++counts[text.substr(at, end - at)];
    at = end;
  }
  return counts;
}

// A series of trims, killed at random points or with a node appending lines meanwhile: after
// the next whole run, the archive and the log hold every line written, each once. (A node's
// lines that reach the old log during the switch are lost when the run is killed before it
// has carried them over; that window belongs to the switch, so kills and a writer are tried
// apart here.)
TEST(TrimArchiveTest, KilledTrimsAndANodeWritingLoseAndDoubleNothing) {
  constexpr int kRounds = 16;
  static const struct {
    const char* name;
    bool kill;    // each trim is killed after a random delay
    bool writer;  // a node appends a line every 200 us throughout
  } cases[] = {
      {"trims killed at random points", true, false},
      {"a node writing during every trim", false, true},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += SessionOn("05/01/26");
    const std::string log = dir.Write("ACTIVITY.LOG", expected);
    const std::string archive = dir.File("A.GZ");
    Settings settings = testing::TrimSettings(log, 1);

    struct Shared {
      std::atomic<bool> stop{false};
      std::atomic<long> written{0};
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared();
    pid_t writer = c.writer ? ::fork() : 1;
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (long n = 0; !shared->stop.load(); ++n) {
        AppendInOneWrite(log, "NODE 2 EVENT " + std::to_string(n) + "\r\n");
        shared->written.store(n + 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::_exit(0);
    }
    std::mt19937 random(20260601);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    int finished = 0;
    for (int round = 0; round < kRounds; ++round) {
      CalendarDate today{6, 1 + round, 2026};
      char date[16];
      std::snprintf(date, sizeof date, "06/%02d/26", today.day);
      std::string session = SessionOn(date);
      AppendInOneWrite(log, session);
      expected += session;
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        try {
          FinishInterruptedSwitch({}, log);
          RemoveLeftovers(log);
          ArchivingTrim(settings, today, archive);
        } catch (...) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      if (c.kill) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      finished += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
    }
    std::cerr << c.name << ": trims that ended well: " << finished << " of " << kRounds << "\n";
    if (!c.kill) {
      EXPECT_EQ(finished, kRounds) << c.name;
    }
    if (c.writer) {
      shared->stop.store(true);
      int status = 0;
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    }
    for (long n = 0; n < shared->written.load(); ++n) {
      expected += "NODE 2 EVENT " + std::to_string(n) + "\r\n";
    }
    shared->~Shared();
    ::munmap(memory, sizeof(Shared));
    FinishInterruptedSwitch({}, log);
    RemoveLeftovers(log);
    ArchivingTrim(settings, {6, kRounds, 2026}, archive);
    std::map<std::string, int> got =
        LineCounts(Unzipped(archive, c.name) + dir.Read("ACTIVITY.LOG"));
    std::map<std::string, int> want = LineCounts(expected);
    for (const auto& [line, count] : want) {
      EXPECT_EQ(got[line], count) << c.name << ": the line " << line;
    }
    for (const auto& [line, count] : got) {
      EXPECT_EQ(want.count(line), 1u) << c.name << ": a line never written: " << line;
    }
    if (!c.writer) {
      EXPECT_EQ(Unzipped(archive, c.name) + dir.Read("ACTIVITY.LOG"), expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
