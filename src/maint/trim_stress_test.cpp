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
#include "maint/log_trim.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::kHead;
using testing::LogOnLine;
using testing::SessionBlock;
using Clock = std::chrono::steady_clock;

constexpr CalendarDate kToday = {6, 15, 2026};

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
  T* operator->() { return value_; }

 private:
  T* value_;
};

struct WriterState {
  std::atomic<bool> stop{false};
  std::atomic<long> written{0};
};

// The names in a directory.
std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string AppendedLine(long n) {
  char line[64];
  std::snprintf(line, sizeof line, "APPEND %08ld caller event text\r\n", n);
  return line;
}

// A BBS's way of logging: for every line, open the log, append the line, close it.
pid_t StartWriter(const std::string& log, Shared<WriterState>& state) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (long n = 0; !state->stop.load(); ++n) {
    std::string line = AppendedLine(n);
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ::_exit(1);
    ::close(fd);
    state->written.store(n + 1);
  }
  ::_exit(0);
}

// Checks that rest consists of the lines 0 to written - 1, each once and whole; counts the
// lines that stand after a later one.
void ExpectEveryLineOnce(std::string_view rest, long written, int& out_of_order) {
  std::vector<int> seen(static_cast<std::size_t>(written), 0);
  long previous = -1;
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    ASSERT_NE(end, std::string_view::npos) << "a line without its end: " << rest.substr(0, 60);
    std::string_view line = rest.substr(0, end + 2);
    rest.remove_prefix(end + 2);
    long n = -1;
    ASSERT_EQ(std::sscanf(std::string(line).c_str(), "APPEND %ld", &n), 1)
        << "split or foreign line: " << line;
    ASSERT_TRUE(n >= 0 && n < written) << line;
    ASSERT_EQ(line, AppendedLine(n)) << "a damaged line";
    ++seen[static_cast<std::size_t>(n)];
    if (n < previous) ++out_of_order;
    previous = n;
  }
  long missing = 0;
  long repeated = 0;
  long first_wrong = -1;
  for (long n = 0; n < written; ++n) {
    int count = seen[static_cast<std::size_t>(n)];
    if (count == 0) ++missing;
    if (count > 1) ++repeated;
    if (count != 1 && first_wrong < 0) first_wrong = n;
  }
  EXPECT_EQ(missing, 0) << "of " << written << " lines; the first wrong is line " << first_wrong;
  EXPECT_EQ(repeated, 0) << "of " << written << " lines; the first wrong is line " << first_wrong;
}

TEST(TrimStressTest, EveryLineAppendedDuringARunStandsInTheLogOnce) {
  constexpr int kRounds = 10;
  const BigLog big = MakeBigLog(3 * 1024 * 1024);
  int rounds_with_recovery = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TempDir dir;
    std::string log = dir.Write("LOG.TXT", big.bytes);
    Shared<WriterState> state;
    pid_t writer = StartWriter(log, state);
    ASSERT_GT(writer, 0);
    while (state->written.load() < 20) std::this_thread::yield();

    Settings settings = testing::TrimSettings(log);
    TrimCopy trim(settings, kToday);
    // The bulletins are written between the scan and the last phase.
    auto bulletins = std::chrono::milliseconds(10 * round);
    testing::TrimRun(trim, settings, [&] { std::this_thread::sleep_for(bulletins); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state->stop.store(true);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";

    std::string after = dir.Read("LOG.TXT");
    std::string head = big.Trimmed();
    ASSERT_EQ(after.compare(0, head.size(), head), 0) << "the trimmed part differs";
    int out_of_order = 0;
    ExpectEveryLineOnce(std::string_view(after).substr(head.size()), state->written.load(),
                        out_of_order);
    if (out_of_order > 0) ++rounds_with_recovery;
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"LOG.TXT"});
  }
  // Lines that reached the old log after Kavlor's last read stand after newer ones.
  std::cerr << "rounds in which lines were recovered from the old log: " << rounds_with_recovery
            << " of " << kRounds << "\n";
}

// Runs scan and replacement in a child.
testing::ChildEnd TrimInChild(const std::string& log, const std::function<void()>& before_scan = {},
                              const std::function<void()>& between = {}) {
  return testing::RunInChild([&] {
    if (before_scan) before_scan();
    Settings settings = testing::TrimSettings(log);
    TrimCopy trim(settings, kToday);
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

TEST(TrimStressTest, AKilledRunLeavesTheLogWholeOrTrimmed) {
  constexpr int kKillsPerPlace = 12;
  const BigLog big = MakeBigLog(512 * 1024);
  const std::string trimmed = big.Trimmed();
  std::mt19937 random(20260615);
  {
    testing::TempDir dir;
    std::string log = dir.File("LOG.TXT");

    // One whole run first, to learn how long a run takes.
    testing::WriteFileBytes(log, big.bytes);
    Clock::time_point start = Clock::now();
    ASSERT_EQ(TrimInChild(log).status, 0);
    auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(testing::ReadFileBytes(log), trimmed);

    int whole = 0;
    int replaced = 0;
    for (int kill = 0; kill < kKillsPerPlace; ++kill) {
      testing::WriteFileBytes(log, big.bytes);
      // Half the kills fall anywhere, half near the end, where the log is replaced.
      double low = kill % 2 == 0 ? 0.0 : 0.8;
      std::uniform_real_distribution<double> share(low, 1.1);
      auto delay = std::chrono::microseconds(static_cast<long>(share(random) * run_time.count()));
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        try {
          Settings settings = testing::TrimSettings(log);
          TrimCopy trim(settings, kToday);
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
      std::string after = testing::ReadFileBytes(log);
      if (after == big.bytes) {
        ++whole;
      } else if (after == trimmed) {
        ++replaced;
      } else {
        ADD_FAILURE() << "kill " << kill << " after " << delay.count() << " us left a log of "
                      << after.size() << " bytes";
      }
    }
    std::cerr << "kills that left the log whole: " << whole << ", trimmed: " << replaced << "\n";
    // The next run, which first removes what the killed ones left as a run does under its
    // lock, finishes the job and leaves nothing of them behind.
    RemoveLeftovers(log);
    ASSERT_EQ(TrimInChild(log).status, 0);
    EXPECT_EQ(testing::ReadFileBytes(log), trimmed);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string(), "LOG.TXT");
    }
  }
}

}  // namespace
}  // namespace kavlor
