#include "text/shown_text.h"

#include <cstddef>

namespace kavlor {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// True when raw[at] is the "@" of a colour code, or of the start of one that the text's end
// cuts short: whatever a writer puts after the text could finish it.
bool StartsColourCode(std::string_view raw, std::size_t at) {
  if (raw[at] != '@' || at + 1 >= raw.size() || (raw[at + 1] != 'X' && raw[at + 1] != 'x')) {
    return false;
  }
  for (std::size_t k = at + 2; k < at + 4; ++k) {
    if (k == raw.size()) return true;
    if (!IsHexDigit(raw[k])) return false;
  }
  return true;
}

bool Replaced(std::string_view raw, std::size_t at) {
  return IsControlByte(raw[at]) || StartsColourCode(raw, at);
}

}  // namespace

bool IsControlByte(char byte) {
  auto b = static_cast<unsigned char>(byte);
  return b < 0x20 || b == 0x7F;
}

std::string ShownLogText(std::string_view raw) {
  std::string shown(raw);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (Replaced(raw, i)) shown[i] = '?';
  }
  return shown;
}

bool ShownLogTextChanges(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (Replaced(raw, i)) return true;
  }
  return false;
}

}  // namespace kavlor
