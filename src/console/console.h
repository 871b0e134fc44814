#pragma once

#include <memory>
#include <string_view>

namespace kavlor {

// The PC text colours that Kavlor's own screen uses.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kWhite = 7;
inline constexpr int kBrightWhite = 15;
}  // namespace colour

// Which output the text written next belongs to, where a console has two.
enum class ConsoleStream {
  kProgress,  // the banner and the phase lines
  kAlerts,    // failures and warnings, which a redirected run sends to standard error
};

// An 80-column text console in code page 437. Text that fills column 80 wraps onto the next
// row only when more text follows; a line end right after it just starts that next row.
// Output is best effort: a console that cannot be written never stops the run.
class Console {
 public:
  virtual ~Console() = default;
  // Sets the colours of the text written next: foreground 0 to 15, background 0 to 7.
  virtual void SetColours(int foreground, int background) = 0;
  // Writes code page 437 bytes without a line end.
  virtual void Write(std::string_view text) = 0;
  // Ends the current row; the cursor goes to column 1 of the next.
  virtual void LineEnd() = 0;
  // The column, from 1, at which the next character would be written.
  virtual int Column() const = 0;
  // Moves the cursor to a column of the current row.
  virtual void MoveToColumn(int column) = 0;
  // Shows one spinner character at column of the current row, the cursor hidden.
  virtual void ShowSpinner(int column, char spinner) = 0;
  // Shows steps spinner steps at column, the last of them spinner; every step before it is
  // covered by the next, so only the last one need be drawn.
  virtual void ShowSpinnerSteps(int column, char spinner, std::uint64_t steps) {
    for (std::uint64_t i = 0; i < steps; ++i) ShowSpinner(column, spinner);
  }
  // Sounds the bell.
  virtual void Bell() = 0;
  // Writes out what is buffered.
  virtual void Flush() = 0;
  // Shows the cursor again and resets the colours, as the run leaves the console.
  virtual void Restore() = 0;
  // Waits for one key after a failure, when a person is there to press it.
  virtual void WaitForKey() = 0;
  // Sends the text written next to stream; a console with one output ignores it.
  virtual void SelectStream(ConsoleStream) {}
};

// The console for this process: a terminal, or plain lines when standard output is redirected.
std::unique_ptr<Console> MakeProcessConsole();

}  // namespace kavlor
