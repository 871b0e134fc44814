#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "doubles/trim_helpers.h"
#include "files/atomic_replace.h"
#include "maint/log_replace.h"
#include "maint/log_trim.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::kHead;
using testing::kTrimToday;
using testing::LogOnLine;
using testing::SessionBlock;
using Clock = std::chrono::steady_clock;

// A log of about `bytes` bytes of old sessions with one recent session in its middle.
struct BigLog {
  std::string bytes;
  std::size_t recent_at = 0;  // offset of the recent "logged on" line
  std::string Trimmed() const { return kHead + bytes.substr(recent_at); }
};

BigLog MakeBigLog(std::size_t bytes) {
  BigLog log;
  const std::string old = SessionBlock(LogOnLine("01/01/26"));
  while (log.bytes.size() < bytes / 2) log.bytes += old;
  log.recent_at = log.bytes.size() + 42;
  log.bytes += SessionBlock(LogOnLine("06/14/26"));
  while (log.bytes.size() < bytes) log.bytes += old;
  return log;
}

// Memory that a forked child and the test share.
template <typename T>
class Shared {
 public:
  Shared() {
    void* memory =
        ::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
    value_ = new (memory) T();
  }
  ~Shared() {
    value_->~T();
    ::munmap(value_, sizeof(T));
  }
  T* operator->() const { return value_; }

 private:
  T* value_;
};

constexpr int kMostWriters = 3;

struct WriterState {
  std::atomic<bool> stop{false};
  std::atomic<long> written[kMostWriters] = {};
};

// The names in a directory.
std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string AppendedLine(int writer, long n) {
  char line[64];
  std::snprintf(line, sizeof line, "W%d %010ld caller event text\r\n", writer, n);
  return line;
}

// A BBS node's way of logging, as fast as it can: for every line, open the log, append the
// line, close it.
pid_t StartWriter(const std::string& log, Shared<WriterState>& state, int writer) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (long n = 0; !state->stop.load(); ++n) {
    std::string line = AppendedLine(writer, n);
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ::_exit(1);
    ::close(fd);
    state->written[writer].store(n + 1);
  }
  ::_exit(0);
}

// Writers appending to a log while they live.
class Writers {
 public:
  Writers(const std::string& log, int count) : count_(count) {
    for (int w = 0; w < count; ++w) pids_.push_back(StartWriter(log, state_, w));
  }
  ~Writers() { Stop(); }
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;

  // Waits until every writer has written `more` lines beyond what it had when called; false
  // when one of them stopped first.
  bool AwaitLines(long more) {
    for (int w = 0; w < count_; ++w) {
      long goal = state_->written[w].load() + more;
      while (state_->written[w].load() < goal) {
        int status = 0;
        if (::waitpid(pids_[static_cast<std::size_t>(w)], &status, WNOHANG) != 0) return false;
        std::this_thread::yield();
      }
    }
    return true;
  }
  // Stops the writers; true when each of them wrote every line it tried.
  bool Stop() {
    state_->stop.store(true);
    bool ok = true;
    for (pid_t pid : pids_) {
      int status = 0;
      ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    pids_.clear();
    return ok;
  }
  int count() const { return count_; }
  long written(int writer) const { return state_->written[writer].load(); }

 private:
  int count_;
  Shared<WriterState> state_;
  std::vector<pid_t> pids_;
};

// What is wrong with rest, which must consist of each writer's lines 0 to written - 1, each
// once, whole and in the order the writer wrote them; "" when nothing is.
std::string LineFaults(std::string_view rest, const Writers& writers) {
  std::vector<long> next(static_cast<std::size_t>(writers.count()), 0);
  std::string faults;
  int shown = 0;
  auto fault = [&](const std::string& text) {
    if (shown++ < 5) faults += text + "\n";
  };
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) {
      fault("a line without its end: " + std::string(rest.substr(0, 60)));
      break;
    }
    std::string line(rest.substr(0, end + 2));
    rest.remove_prefix(end + 2);
    int w = -1;
    long n = -1;
    if (std::sscanf(line.c_str(), "W%d %ld", &w, &n) != 2 || w < 0 || w >= writers.count() ||
        line != AppendedLine(w, n)) {
      fault("a split, damaged or foreign line: " + line);
      continue;
    }
    long& want = next[static_cast<std::size_t>(w)];
    if (n != want) {
      fault("writer " + std::to_string(w) + ": line " + std::to_string(n) + " follows line " +
            std::to_string(want - 1));
    }
    want = std::max(want, n + 1);
  }
  for (int w = 0; w < writers.count(); ++w) {
    if (next[static_cast<std::size_t>(w)] != writers.written(w)) {
      fault("writer " + std::to_string(w) + " wrote " + std::to_string(writers.written(w)) +
            " lines, the log ends with line " +
            std::to_string(next[static_cast<std::size_t>(w)] - 1));
    }
  }
  return faults;
}

// Nodes that append as fast as they can while the log is trimmed: afterwards every line of
// theirs stands in the log once, and each node's lines in the order it wrote them.
TEST(TrimStressTest, EveryLineAppendedDuringARunStandsInTheLogOnceAndInOrder) {
  constexpr int kRounds = 12;
  const BigLog big = MakeBigLog(3 * 1024 * 1024);
  for (int round = 0; round < kRounds; ++round) {
    const int count = 1 + round % kMostWriters;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " writers");
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", big.bytes);
    Writers writers(log, count);
    ASSERT_TRUE(writers.AwaitLines(20));

    Settings settings = testing::TrimSettings(log);
    TrimCopy trim({}, settings, kTrimToday);
    // The bulletins are written between the scan and the last phase; the writers go on.
    testing::TrimRun(trim, settings, [&] { ASSERT_TRUE(writers.AwaitLines(50 * round)); });
    // Some lines go into the new log after the switch.
    ASSERT_TRUE(writers.AwaitLines(50));
    ASSERT_TRUE(writers.Stop()) << "a writer failed";

    std::string after = dir.Read("LOG.TXT");
    std::string head = big.Trimmed();
    ASSERT_EQ(after.compare(0, head.size(), head), 0) << "the trimmed part differs";
    EXPECT_EQ(LineFaults(std::string_view(after).substr(head.size()), writers), "");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"});
  }
}

// Runs scan and replacement in a child.
testing::ChildEnd TrimInChild(const std::string& log, const std::function<void()>& before_scan = {},
                              const std::function<void()>& between = {}) {
  return testing::RunInChild([&] {
    if (before_scan) before_scan();
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim({}, settings, kTrimToday);
    testing::TrimRun(trim, settings, between);
  });
}

void LimitFileSize(std::uint64_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)
  };
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(6);
}

TEST(TrimStressTest, AFullDiskLeavesTheLogAsItWas) {
  const BigLog big = MakeBigLog(256 * 1024);
  std::string appended;
  while (appended.size() < 200 * 1024) appended += "An event line the BBS wrote after the scan\r\n";
  static const struct {
    const char* name;
    bool limit_before_scan;  // else after the scan, with more bytes appended to the log
  } cases[] = {
      {"while the scan writes the temporary file", true},
      {"while the appended bytes are taken in", false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", big.bytes);
    std::string before = big.bytes;
    testing::ChildEnd end;
    if (c.limit_before_scan) {
      end = TrimInChild(log, [] { LimitFileSize(1000); });
    } else {
      before += appended;
      end = TrimInChild(log, {}, [&] {
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 ||
            ::write(fd, appended.data(), appended.size()) != static_cast<ssize_t>(appended.size()))
          ::_exit(7);
        ::close(fd);
        LimitFileSize(big.Trimmed().size() + 1000);
      });
    }
    EXPECT_EQ(end.status, 2) << c.name;
    EXPECT_EQ(end.message.substr(0, 9), "Disk full") << c.name << ": " << end.message;
    EXPECT_TRUE(dir.Read("LOG.TXT") == before) << c.name << ": the log changed";
    // The partial copy would keep the disk full; the failed run removes it.
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"}) << c.name;
  }
}

// A run killed at a random point while nodes append as fast as they can leaves the log whole
// or trimmed; the next run, which first puts back what the killed one left under a recovery
// name and removes its other files, as a run does under its lock, finishes the trim, and every
// line of the nodes stands in the log once and in order.
TEST(TrimStressTest, AKilledRunLosesNoLineAndKeepsTheOrderOnceTheNextRunIsOver) {
  constexpr int kKills = 24;
  const BigLog big = MakeBigLog(512 * 1024);
  const std::string trimmed = big.Trimmed();
  std::mt19937 random(20260615);
  auto trim_run = [&](const std::string& log) {
    Settings settings = testing::TrimSettings(log);
    FinishInterruptedSwitch({}, log);
    RemoveLeftovers(log);
    TrimCopy trim({}, settings, kTrimToday);
    testing::TrimRun(trim, settings);
  };

  testing::TempDir dir;
  std::string log = dir.File("LOG.TXT");
  // One whole run first, to learn how long a run takes.
  testing::WriteFileBytes(log, big.bytes);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(TrimInChild(log).status, 0);
  auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  ASSERT_EQ(testing::ReadFileBytes(log), trimmed);

  int whole = 0;
  int trimmed_at_kill = 0;
  int put_back = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    testing::WriteFileBytes(log, big.bytes);
    Writers writers(log, 1 + kill % 2);
    ASSERT_TRUE(writers.AwaitLines(10));
    // Half the kills fall anywhere, half near the end, where the log is switched.
    double low = kill % 2 == 0 ? 0.0 : 0.8;
    std::uniform_real_distribution<double> share(low, 1.1);
    auto delay = std::chrono::microseconds(static_cast<long>(share(random) * run_time.count()));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        Settings settings = testing::TrimSettings(log);
        TrimCopy trim({}, settings, kTrimToday);
        testing::TrimRun(trim, settings);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string at_kill = testing::ReadFileBytes(log);
    if (at_kill.starts_with(big.bytes)) {
      ++whole;
    } else if (at_kill.starts_with(trimmed)) {
      ++trimmed_at_kill;
    } else {
      ADD_FAILURE() << "the kill after " << delay.count() << " us left a log of " << at_kill.size()
                    << " bytes";
    }
    for (const std::string& name : Names(dir.path())) {
      if (name.find(".kavlor-rest-") != std::string::npos) ++put_back;
    }
    ASSERT_EQ(testing::RunInChild([&] { trim_run(log); }).status, 0);
    ASSERT_TRUE(writers.AwaitLines(20));
    ASSERT_TRUE(writers.Stop()) << "a writer failed";
    std::string after = testing::ReadFileBytes(log);
    ASSERT_EQ(after.compare(0, trimmed.size(), trimmed), 0) << "the trimmed part differs";
    EXPECT_EQ(LineFaults(std::string_view(after).substr(trimmed.size()), writers), "");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"});
  }
  std::cerr << "kills that left the log whole: " << whole << ", trimmed: " << trimmed_at_kill
            << ", with lines under a recovery name: " << put_back << "\n";
}

}  // namespace
}  // namespace kavlor
