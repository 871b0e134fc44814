#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "console/console.h"
#include "console/console_cursor.h"
#include "console/console_output.h"

namespace kavlor {

// A monotonic clock, read to decide when the spinner is drawn again.
using SpinnerClock = std::function<std::chrono::steady_clock::time_point()>;

// The console on a terminal: ANSI sequences for the colours, the cursor and the bell, code
// page 437 shown as UTF-8, and the 80-column PC layout kept on a terminal of any width.
// Spinner steps are coalesced: a step is drawn once kSpinnerInterval has passed since the
// last one drawn, and the step held back is drawn before anything else, so the screen only
// ever shows what drawing every step would show.
class TerminalConsole : public Console {
 public:
  // The least time between two spinner steps drawn on the terminal.
  static constexpr std::chrono::nanoseconds kSpinnerInterval{1'000'000'000 / 30};
  // Spinner steps held back between two readings of the clock, so that a step costs no
  // clock reading; a step always waits for at most this many more before it is drawn.
  static constexpr unsigned kStepsPerClockReading = 128;

  // Writes to output_fd, with colour sequences only when use_colour (false under NO_COLOR),
  // and reads the key of WaitForKey from input_fd; clock times the spinner steps.
  TerminalConsole(int output_fd, bool use_colour, int input_fd = 0,
                  SpinnerClock clock = std::chrono::steady_clock::now);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void SetColours(int foreground, int background) override;
  void Write(std::string_view text) override;
  void LineEnd() override;
  int Column() const override;
  void MoveToColumn(int column) override;
  void ShowSpinner(int column, char spinner) override;
  void ShowSpinnerSteps(int column, char spinner, std::uint64_t steps) override;
  void Bell() override;
  void Flush() override;
  void Restore() override;
  void WaitForKey() override;

 private:
  // Shows the cursor when a spinner has hidden it.
  void ShowCursor();
  // Draws the spinner step held back, if any.
  void DrawHeldSpinner();
  // Writes one spinner step at column.
  void DrawSpinner(int column, char spinner);

  SpinnerClock clock_;
  std::chrono::steady_clock::time_point last_drawn_{};
  bool spinner_held_ = false;
  int held_column_ = 0;
  char held_spinner_ = 0;
  unsigned steps_held_ = 0;

  ConsoleOutput out_;
  ConsoleCursor cursor_;
  int input_fd_;
  bool use_colour_;
  bool cursor_hidden_ = false;
  // The colours the terminal shows now; 7 on 0 is the terminal's own default.
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace kavlor
