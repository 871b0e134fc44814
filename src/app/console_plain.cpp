/*
 * Writes console text as a plain stream without colours: each character becomes its code page 437
 * glyph, and the cursor tells when a line feed must go out first.
 */
#include "app/console_plain.h"

#include <string>

#include "app/console_cp437.h"

namespace kavlor {

PlainConsole::PlainConsole(int output_fd) : out_(output_fd) {}

PlainConsole::~PlainConsole() { Restore(); }

void PlainConsole::Write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (char c : text) {
    if (cursor_.BeginCharacter()) bytes += '\n';
    bytes += Cp437Glyph(static_cast<unsigned char>(c));
    cursor_.EndCharacter();
  }
  out_.Append(bytes);
}

void PlainConsole::LineEnd() {
  out_.Append("\n");
  cursor_.NewRow();
}

void PlainConsole::MoveToColumn(int column) {
  if (cursor_.MoveTo(column)) out_.Append("\n");
}

void PlainConsole::Flush() { out_.Flush(); }

void PlainConsole::Restore() { out_.Flush(); }

// Returns at once without reading a key; it only flushes the pending text.
void PlainConsole::WaitForKey() { out_.Flush(); }

}  // namespace kavlor
