#include "console/console_plain.h"

#include <string>

#include "console/console_cp437.h"

namespace kavlor {

PlainConsole::PlainConsole(int output_fd, int alert_fd)
    : progress_(output_fd, true), alerts_(alert_fd < 0 ? output_fd : alert_fd, true) {}

PlainConsole::~PlainConsole() { Restore(); }

void PlainConsole::Write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  bool first = true;
  for (char c : text) {
    // A row that an earlier write filled exactly (a banner row) ends there; text that runs
    // past column 80 within one write stays on one line, so a mail reader sees it whole.
    if (cursor_.BeginCharacter() && first) bytes += '\n';
    first = false;
    bytes += Cp437Glyph(static_cast<unsigned char>(c));
    cursor_.EndCharacter();
  }
  out_->Append(bytes);
}

void PlainConsole::LineEnd() {
  out_->Append("\n");
  cursor_.NewRow();
}

void PlainConsole::MoveToColumn(int column) {
  if (cursor_.MoveTo(column)) out_->Append("\n");
}

void PlainConsole::Flush() { out_->Flush(); }

void PlainConsole::Restore() {
  progress_.Flush();
  alerts_.Flush();
}

void PlainConsole::WaitForKey() { out_->Flush(); }

void PlainConsole::SelectStream(ConsoleStream stream) {
  // Each output holds its bytes until the other takes over, so that where both go to one
  // file the lines keep their order.
  out_->Flush();
  out_ = stream == ConsoleStream::kAlerts ? &alerts_ : &progress_;
}

}  // namespace kavlor
