#pragma once

#include <initializer_list>
#include <string_view>

#include "app/console.h"

namespace kavlor {

// Something that shows one step of progress per unit of work.
class Spinner {
 public:
  virtual ~Spinner() = default;
  // Advances the progress display by one step.
  virtual void Spin() = 0;
};

// The status line of a phase: its text, the spinner after it and the closing "done.".
class StatusLine : public Spinner {
 public:
  explicit StatusLine(Console& console) : console_(console) {}

  // Writes the texts without a line end; the spinner column is where the next one would go.
  void BeginStatus(std::initializer_list<std::string_view> texts);
  // Shows the next of the characters / - \ | at the spinner column.
  void Spin() override;
  // Writes "done." over the last spinner character and ends the row.
  void EndStatus();

  int StatusColumn() const { return status_column_; }
  int SpinIndex() const { return spin_index_; }
  Console& console() { return console_; }

 private:
  Console& console_;
  int status_column_ = 0;
  int spin_index_ = 0;
};

// Tells Spin to end the run as interrupted at its next step (set from a signal handler).
void RequestInterrupt();
// True once an interruption has been requested.
bool InterruptRequested();

}  // namespace kavlor
