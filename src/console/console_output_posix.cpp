#include <unistd.h>

#include <cerrno>

#include "console/console_output.h"

namespace kavlor {

void ConsoleOutput::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again.
      continue;
    } else {
      failed_ = true;
    }
  }
  // Also reached after a failure, which discards the unwritten rest.
  buffer_.clear();
}

std::string TextForReaders(std::string_view utf8) { return std::string(utf8); }

}  // namespace kavlor
