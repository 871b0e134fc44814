#include "console/console_terminal.h"

#include <chrono>
#include <string>

#include "console/console_cp437.h"

namespace kavlor {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kDefaultColours = "\x1b[0m";

// The ANSI colour number of each PC colour 0 to 7: the PC counts blue as 1, ANSI as 4.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourSequence(int foreground, int background) {
  // Light grey on black is the PC's normal text, so it becomes the terminal's normal text.
  if (foreground == 7 && background == 0) return std::string(kDefaultColours);
  int fg = (foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7];
  int bg = 40 + kAnsiOfPc[background];
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

}  // namespace

TerminalConsole::TerminalConsole(int output_fd, bool use_colour, int input_fd, SpinnerClock clock)
    : clock_(std::move(clock)), out_(output_fd), input_fd_(input_fd), use_colour_(use_colour) {}

int TerminalConsole::Column() const {
  if (!spinner_held_) return cursor_.NextColumn();
  ConsoleCursor after = cursor_;
  after.MoveTo(held_column_);
  after.EndSpinner();
  return after.NextColumn();
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::SetColours(int foreground, int background) {
  DrawHeldSpinner();
  foreground &= 0x0F;
  background &= 0x07;
  if (!use_colour_ || (foreground == foreground_ && background == background_)) return;
  // Sent at once, so a line end that scrolls the screen fills the new row in these colours.
  out_.Append(ColourSequence(foreground, background));
  foreground_ = foreground;
  background_ = background;
}

void TerminalConsole::Write(std::string_view text) {
  DrawHeldSpinner();
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (char c : text) {
    if (cursor_.BeginCharacter()) bytes += kLineEnd;
    bytes += Cp437Glyph(static_cast<unsigned char>(c));
    cursor_.EndCharacter();
  }
  out_.Append(bytes);
}

void TerminalConsole::LineEnd() {
  DrawHeldSpinner();
  out_.Append(kLineEnd);
  cursor_.NewRow();
}

void TerminalConsole::MoveToColumn(int column) {
  DrawHeldSpinner();
  int from = cursor_.column();
  bool was_pending = cursor_.wrap_pending();
  bool next_row = cursor_.MoveTo(column);
  int to = cursor_.column();
  if (!was_pending && to == from) return;
  if (!was_pending && to == from - 1) {
    // The spinner's usual step, once per unit of work: back over the last character.
    out_.Append("\b");
    return;
  }
  // Column 1, then forward: an absolute move that every terminal knows, and the carriage
  // return also ends the terminal's own pending wrap on an 80-column screen.
  std::string bytes(next_row ? kLineEnd : "\r");
  if (to > 1) bytes += "\x1b[" + std::to_string(to - 1) + "C";
  out_.Append(bytes);
}

void TerminalConsole::ShowSpinner(int column, char spinner) {
  ShowSpinnerSteps(column, spinner, 1);
}

void TerminalConsole::ShowSpinnerSteps(int column, char spinner, std::uint64_t steps) {
  if (spinner_held_ && steps < kStepsPerClockReading - steps_held_) {
    steps_held_ += static_cast<unsigned>(steps);
    held_column_ = column;
    held_spinner_ = spinner;
    return;
  }
  steps_held_ = 0;
  std::chrono::steady_clock::time_point now = clock_();
  if (now - last_drawn_ < kSpinnerInterval) {
    spinner_held_ = true;
    held_column_ = column;
    held_spinner_ = spinner;
    return;
  }
  spinner_held_ = false;
  last_drawn_ = now;
  DrawSpinner(column, spinner);
}

void TerminalConsole::DrawHeldSpinner() {
  if (!spinner_held_) return;
  spinner_held_ = false;
  steps_held_ = 0;
  DrawSpinner(held_column_, held_spinner_);
}

void TerminalConsole::DrawSpinner(int column, char spinner) {
  if (!cursor_hidden_) {
    out_.Append(kHideCursor);
    cursor_hidden_ = true;
  }
  MoveToColumn(column);
  out_.Append(Cp437Glyph(static_cast<unsigned char>(spinner)));
  cursor_.EndSpinner();
}

void TerminalConsole::Bell() {
  DrawHeldSpinner();
  out_.Append("\a");
}

void TerminalConsole::Flush() {
  DrawHeldSpinner();
  out_.Flush();
}

void TerminalConsole::ShowCursor() {
  if (!cursor_hidden_) return;
  out_.Append(kShowCursor);
  cursor_hidden_ = false;
}

void TerminalConsole::Restore() {
  DrawHeldSpinner();
  if (use_colour_ && (foreground_ != 7 || background_ != 0)) {
    out_.Append(kDefaultColours);
    foreground_ = 7;
    background_ = 0;
  }
  ShowCursor();
  out_.Flush();
}

}  // namespace kavlor
