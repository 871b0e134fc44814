#include "files/run_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "doubles/fake_file_system.h"
#include "files/file_system.h"
#include "files/host_files.h"

namespace kavlor {
namespace {

using testing::FakeFileSystem;

// Another program removes or replaces the lock file between a run's open of it and its lock:
// the lock on the file that left the name would hold off no run that opens the name, so the
// run takes the lock of the file that stands there now.
TEST(RunLockTest, ALockFileReplacedBeforeItsLockIsNotTheLock) {
  enum class Change { kNone, kReplaced, kRemoved, kAlwaysReplaced };
  static const struct {
    const char* name;
    Change change;
    LockState::Kind kind;
  } cases[] = {
      {"left alone", Change::kNone, LockState::Kind::kTaken},
      {"replaced by another file", Change::kReplaced, LockState::Kind::kTaken},
      {"removed", Change::kRemoved, LockState::Kind::kTaken},
      {"replaced at every try", Change::kAlwaysReplaced, LockState::Kind::kNotTaken},
  };
  const std::string log = "/BBS/ACTIVITY.LOG";
  const std::string lock_file = "/BBS/.ACTIVITY.LOG.kavlor-lock";
  const std::string process = std::to_string(ProcessNumber()) + "\n";
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile(log, "log\r\n");
    fs.AddFile(lock_file, "");
    bool changed = false;
    fs.InjectFaults([&](std::string_view operation, const std::string& path) {
      if (operation != "lock" || path != lock_file) return FsError::kNone;
      if (c.change == Change::kAlwaysReplaced || (!changed && c.change == Change::kReplaced)) {
        fs.AddFile(lock_file, "");
      } else if (!changed && c.change == Change::kRemoved) {
        fs.Remove(lock_file);
      }
      changed = true;
      return FsError::kNone;
    });
    ScopedFileSystem scoped(fs);
    RunLock lock;
    LockState state = lock.Take(log, std::chrono::milliseconds(0), {});
    EXPECT_EQ(state.kind, c.kind) << c.name;
    EXPECT_EQ(state.lock_path, lock_file) << c.name;
    if (c.kind == LockState::Kind::kTaken) {
      EXPECT_EQ(fs.Content(lock_file), process) << c.name << ": the file at the name is locked";
    } else {
      EXPECT_EQ(state.reason, "the lock file keeps being replaced") << c.name;
      EXPECT_EQ(fs.Content(lock_file), "") << c.name << ": nothing written to any lock file";
    }
  }
}

}  // namespace
}  // namespace kavlor
