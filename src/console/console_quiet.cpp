/*
 * Forwards colours, text, line ends, moves and bells to the inner console while alerts are
 * selected, and drops them otherwise.
 */
#include "console/console_quiet.h"

namespace kavlor {

void QuietConsole::SetColours(int foreground, int background) {
  if (passing()) inner_.SetColours(foreground, background);
}

void QuietConsole::Write(std::string_view text) {
  if (passing()) inner_.Write(text);
}

void QuietConsole::LineEnd() {
  if (passing()) inner_.LineEnd();
}

void QuietConsole::MoveToColumn(int column) {
  if (passing()) inner_.MoveToColumn(column);
}

void QuietConsole::Bell() {
  if (passing()) inner_.Bell();
}

void QuietConsole::SelectStream(ConsoleStream stream) {
  stream_ = stream;
  // Passed on for both streams, so the inner console also learns when the alerts end.
  inner_.SelectStream(stream);
}

}  // namespace kavlor
