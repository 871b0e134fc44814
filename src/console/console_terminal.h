#pragma once

#include <string_view>

#include "console/console.h"
#include "console/console_cursor.h"
#include "console/console_output.h"

namespace kavlor {

// The console on a terminal: ANSI sequences for the colours, the cursor and the bell, code
// page 437 shown as UTF-8, and the 80-column PC layout kept on a terminal of any width.
class TerminalConsole : public Console {
 public:
  // Writes to output_fd, with colour sequences only when use_colour (false under NO_COLOR),
  // and reads the key of WaitForKey from input_fd.
  TerminalConsole(int output_fd, bool use_colour, int input_fd = 0);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void SetColours(int foreground, int background) override;
  void Write(std::string_view text) override;
  void LineEnd() override;
  int Column() const override { return cursor_.NextColumn(); }
  void MoveToColumn(int column) override;
  void ShowSpinner(int column, char spinner) override;
  void Bell() override;
  void Flush() override;
  void Restore() override;
  void WaitForKey() override;

 private:
  // Shows the cursor when a spinner has hidden it.
  void ShowCursor();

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
