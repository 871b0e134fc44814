#include "files/run_lock.h"

#include <cstdlib>
#include <thread>

#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {
constexpr auto kDefaultWait = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
}  // namespace

std::chrono::milliseconds LongestWait() {
  const char* seconds = std::getenv("KAVLOR_WAIT_SECONDS");
  if (seconds == nullptr || *seconds == '\0') return kDefaultWait;
  char* end = nullptr;
  double value = std::strtod(seconds, &end);
  if (*end != '\0' || !(value >= 0) || value > 3600) return kDefaultWait;
  return std::chrono::milliseconds(static_cast<long long>(value * 1000));
}

RunLock::~RunLock() {
  if (file_.valid()) CurrentFileSystem().Close(file_);
}

bool RunLock::TryOnce(const std::string& log) {
  FileSystem& fs = CurrentFileSystem();
  // The lock sits on the directory the log is replaced in, which stays when the log does not.
  std::string target = FollowLinks(log);
  std::string directory = ParentOf(target);
  FileHandle file;
  bool on_log = false;
  FsError error = fs.Open(directory, kOpenRead | kOpenNonBlocking, 0, file);
  if (error == FsError::kTooManyOpen) Fail(msg::kTooManyFiles, "locking " + target);
  if (error != FsError::kNone) {
    // A directory that may not be read is locked through the log itself.
    if (fs.Open(target, kOpenRead | kOpenNonBlocking, 0, file) != FsError::kNone) return true;
    on_log = true;
  }
  bool taken = false;
  if (fs.TryLock(file, taken) != FsError::kNone) {
    fs.Close(file);
    return true;
  }
  FileInfo held;
  FileInfo now;
  // A run that held the log's lock may have put a new log in its place meanwhile.
  bool replaced = on_log && taken && fs.Stat(file, held) == FsError::kNone &&
                  fs.Stat(target, true, now) == FsError::kNone &&
                  (held.device != now.device || held.file_id != now.file_id);
  if (!taken || replaced) {
    fs.Close(file);
    return false;
  }
  file_ = file;
  return true;
}

bool RunLock::Take(const std::string& log, std::chrono::milliseconds wait) {
  auto give_up = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (TryOnce(log)) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace kavlor
