#pragma once

#include <string>
#include <string_view>

namespace kavlor {

// True for a byte that a terminal or the BBS takes as a control rather than a character: NUL
// to 0x1F, and 0x7F.
bool IsControlByte(char byte);

// A text that came from the log as every view shows it: each control byte becomes "?", and
// so does the "@" of a colour code ("@X" or "@x" and two hexadecimal digits) and the "@" of
// one cut short by the end of the text ("@X" or "@X" and one digit as its last bytes), one
// byte for one byte. Give it a field whole, as the record holds it, and cut it afterwards, so
// that every view shows the same bytes.
std::string ShownLogText(std::string_view raw);

// True when ShownLogText would change text.
bool ShownLogTextChanges(std::string_view raw);

}  // namespace kavlor
