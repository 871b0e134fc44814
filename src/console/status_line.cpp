/*
 * Writes the fixed parts of a phase's status row and keeps the interruption request, which a
 * signal handler only stores and the next spinner step turns into an exception.
 */
#include "console/status_line.h"

#include "text/failure.h"

namespace kavlor {

std::atomic<int> interrupt_flag{0};

void EndInterrupted() {
  throw RunEnded::Interrupted(static_cast<ExitStatus>(interrupt_flag.load()));
}

void StatusLine::BeginStatus(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) console_.Write(text);
  // Taken after the last text: 28 characters written from column 1 give 29.
  status_column_ = console_.Column();
}

void StatusLine::EndStatus(std::string_view closing) {
  console_.MoveToColumn(status_column_);
  console_.Write(closing);
  console_.LineEnd();
  console_.Flush();
}

void RequestInterrupt(ExitStatus status) { interrupt_flag.store(static_cast<int>(status)); }

bool InterruptRequested() { return interrupt_flag.load() != 0; }

}  // namespace kavlor
