#pragma once

#include <chrono>
#include <string>

#include "files/file_system.h"

namespace kavlor {

// How long a run waits for another program to let go of what it needs: 10 seconds, or the
// seconds that KAVLOR_WAIT_SECONDS gives (for tests).
std::chrono::milliseconds LongestWait();

// The exclusive lock that one run of Kavlor holds on its log until it ends.
class RunLock {
 public:
  RunLock() = default;
  // Lets the lock go.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of the log at host path log, waiting up to `wait` while another run holds
  // it; false when it is still held then. A log that cannot be opened needs no lock.
  bool Take(const std::string& log, std::chrono::milliseconds wait);

 private:
  // Tries once to take the lock; true when it is taken or there is nothing to lock.
  bool TryOnce(const std::string& log);
  FileHandle file_;
};

}  // namespace kavlor
