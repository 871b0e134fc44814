#pragma once

#include <string_view>

#include "console/console.h"
#include "console/console_cursor.h"
#include "console/console_output.h"

namespace kavlor {

// The console when standard output is a file or a pipe (a scheduled run, a mail from cron):
// plain UTF-8 lines ended by "\n", broken at 80 columns like the PC screen, with no colours,
// no cursor moves, no spinner characters and no bell.
class PlainConsole : public Console {
 public:
  // Writes the progress to output_fd and the alerts to alert_fd (the same when not given).
  explicit PlainConsole(int output_fd, int alert_fd = -1);
  ~PlainConsole() override;
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

  void SetColours(int, int) override {}
  void Write(std::string_view text) override;
  void LineEnd() override;
  int Column() const override { return cursor_.NextColumn(); }
  // Only records the column: the text written next continues the line.
  void MoveToColumn(int column) override;
  void ShowSpinner(int, char) override {}
  void ShowSpinnerSteps(int, char, std::uint64_t) override {}
  void Bell() override {}
  void Flush() override;
  void Restore() override;
  void WaitForKey() override;
  void SelectStream(ConsoleStream stream) override;

 private:
  ConsoleOutput progress_;
  ConsoleOutput alerts_;
  ConsoleOutput* out_ = &progress_;  // where the text written next goes
  ConsoleCursor cursor_;
};

}  // namespace kavlor
