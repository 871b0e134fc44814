#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "files/file_system.h"

namespace kavlor {

// How long a run waits for another program to let go of what it needs: 10 seconds, or the
// seconds that KAVLOR_WAIT_SECONDS gives (for tests).
std::chrono::milliseconds LongestWait();

// Has every later PauseInWait call check first: a check that throws ends the wait at once (a
// Ctrl-C or a termination signal ends the run).
void SetWaitCheck(void (*check)());
// Pauses between two tries of a wait, after the wait check.
void PauseInWait();

// What an attempt to take the run lock of a log found.
struct LockState {
  enum class Kind : std::uint8_t {
    kTaken,          // the lock is this run's now
    kNothingToLock,  // the log's directory is missing; the scan reports the log
    kHeldByRun,      // another Kavlor run holds it
    kHeldByOther,    // a program that is no Kavlor run holds it
    kNotTaken,       // the lock cannot be taken at all (no locks on the file system, ...)
  };
  Kind kind = Kind::kNothingToLock;
  std::string lock_path;  // the host path of the lock file
  std::string holder;     // for kHeldByOther: "flock (process 12)", or "" when unknown
  std::string reason;     // for kNotTaken: why, in a few words
};

// The host path of the lock file of the log at host path log: a hidden file beside it,
// ".NAME.kavlor-lock".
std::string LockPathOf(const std::string& log);

// The lock that one run of Kavlor holds over its log until it ends: a lock on a lock file
// beside the log that only this user's runs may open (mode 0600, never a link, never a file
// of another user), which holds this run's process number while it is taken.
class RunLock {
 public:
  RunLock() = default;
  // Lets the lock go.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of the log at host path log, waiting up to `wait` while another program
  // holds it; waiting is called once before the first pause.
  LockState Take(const std::string& log, std::chrono::milliseconds wait,
                 const std::function<void()>& waiting);

  // Whether the lock of the log could be taken now, for a check: it creates nothing and lets
  // go of the lock at once.
  static LockState Probe(const std::string& log);

 private:
  // Tries once to take the lock, again at once while the lock file turns out to be replaced;
  // the file stays open only when it is taken.
  LockState TryOnce(const std::string& log, bool create);
  // Tries to take the lock on the file now at the lock file's name; replaced tells that the
  // name stood for another file or none by the time its lock was taken.
  LockState TryFile(const std::string& log, bool create, bool& replaced);
  FileHandle file_;
};

}  // namespace kavlor
