#include "console/console_output.h"

namespace kavlor {

ConsoleOutput::ConsoleOutput(int fd, bool lines_for_readers)
    : fd_(fd), lines_for_readers_(lines_for_readers) {
  buffer_.reserve(kBufferSize);
}

void ConsoleOutput::Append(std::string_view bytes) {
  if (failed_) return;
  buffer_ += bytes;
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace kavlor
