#pragma once

#include <atomic>
#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "console/progress.h"
#include "text/failure.h"

namespace kavlor {

// The exit status of the interruption requested, 0 before any; read through InterruptRequested.
// Atomic, since the signal's handler may run in any thread of the scan, not only the main one.
extern std::atomic<int> interrupt_flag;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// Ends the run as interrupted.
[[noreturn]] void EndInterrupted();

// The status line of a phase: its text, the spinner after it and the closing "done.".
// Final, so that a loop over every log line that holds one spins it without a virtual call.
class StatusLine final : public Spinner {
 public:
  explicit StatusLine(Console& console) : console_(console) {}

  // Writes the texts without a line end; the spinner column is where the next one would go.
  void BeginStatus(std::initializer_list<std::string_view> texts);
  // Shows the next of the characters / - \ | at the spinner column.
  void Spin() override {
    // Every unit of work passes here, so this is where a Ctrl-C ends the run cleanly.
    if (interrupt_flag.load(std::memory_order_relaxed) != 0) EndInterrupted();
    if (spin_index_ < 1 || spin_index_ > 4) spin_index_ = 0;
    if (++spin_index_ > 4) spin_index_ = 1;
    console_.ShowSpinner(status_column_, kSpinnerCharacters[spin_index_ - 1]);
  }
  // Takes steps steps at once: the characters go round as after that many Spin calls, and the
  // console is asked to show the last.
  void SpinSteps(std::uint64_t steps) override {
    if (interrupt_flag.load(std::memory_order_relaxed) != 0) EndInterrupted();
    if (steps == 0) return;
    if (spin_index_ < 1 || spin_index_ > 4) spin_index_ = 0;
    spin_index_ = static_cast<int>((static_cast<std::uint64_t>(spin_index_) + steps - 1) % 4) + 1;
    console_.ShowSpinnerSteps(status_column_, kSpinnerCharacters[spin_index_ - 1], steps);
  }
  // Writes closing ("done.") over the last spinner character and ends the row.
  void EndStatus(std::string_view closing = "done.");

  int StatusColumn() const { return status_column_; }
  int SpinIndex() const { return spin_index_; }
  Console& console() { return console_; }

 private:
  static constexpr char kSpinnerCharacters[] = {'/', '-', '\\', '|'};
  Console& console_;
  int status_column_ = 0;
  int spin_index_ = 0;
};

// Tells Spin to end the run as interrupted at its next step (set from a signal handler).
void RequestInterrupt(ExitStatus status);
// True once an interruption has been requested.
bool InterruptRequested();

}  // namespace kavlor
