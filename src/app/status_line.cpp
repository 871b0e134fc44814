#include "app/status_line.h"

#include <csignal>

#include "text/failure.h"

namespace kavlor {

namespace {
constexpr char kSpinnerCharacters[] = {'/', '-', '\\', '|'};
volatile std::sig_atomic_t interrupt_requested = 0;
}  // namespace

void StatusLine::BeginStatus(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) console_.Write(text);
  status_column_ = console_.Column();
}

void StatusLine::Spin() {
  // Every unit of work passes here, so this is where a Ctrl-C ends the run cleanly.
  if (interrupt_requested) throw RunEnded::Interrupted();
  if (spin_index_ < 1 || spin_index_ > 4) spin_index_ = 0;
  if (++spin_index_ > 4) spin_index_ = 1;
  console_.ShowSpinner(status_column_, kSpinnerCharacters[spin_index_ - 1]);
}

void StatusLine::EndStatus() {
  console_.MoveToColumn(status_column_);
  console_.Write("done.");
  console_.LineEnd();
  console_.Flush();
}

void RequestInterrupt() { interrupt_requested = 1; }

bool InterruptRequested() { return interrupt_requested != 0; }

}  // namespace kavlor
