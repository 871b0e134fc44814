#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {

// A file that a console under test writes to, read back piece by piece. Declare it before
// the console, so the console's last flush happens while the file is still open.
class CapturedOutput {
 public:
  CapturedOutput()
      : path_(dir_.File("console.out")),
        fd_(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
  ~CapturedOutput() { close(fd_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  int fd() const { return fd_; }
  // Everything in the file so far, without flushing anything.
  std::string All() const { return ReadFileBytes(path_); }
  // What console wrote since the last call, after flushing it.
  std::string Since(Console& console) {
    console.Flush();
    std::string all = All();
    std::string tail = all.substr(seen_);
    seen_ = all.size();
    return tail;
  }

 private:
  TempDir dir_;
  std::string path_;
  int fd_;
  std::size_t seen_ = 0;
};

}  // namespace kavlor::testing
