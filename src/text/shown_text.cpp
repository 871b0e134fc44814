#include "text/shown_text.h"

namespace kavlor {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// True for the bytes that would move the cursor, ring the bell or end a line on the screen.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

}  // namespace

std::string ShownLogText(std::string_view raw) {
  std::string shown(raw);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool colour_code = raw[i] == '@' && i + 3 < raw.size() && raw[i + 1] == 'X' &&
                             IsHexDigit(raw[i + 2]) && IsHexDigit(raw[i + 3]);
    if (IsControl(raw[i]) || colour_code) shown[i] = '?';
  }
  return shown;
}

}  // namespace kavlor
