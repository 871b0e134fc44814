#pragma once

#include <string>
#include <string_view>

namespace kavlor {

// Text from the log made safe to show in a bulletin, one byte for one byte: a control byte
// (0x01 to 0x1F, 0x7F) and the "@" that starts an "@X" colour code with two hexadecimal
// digits become "?".
std::string ShownLogText(std::string_view raw);

}  // namespace kavlor
