#pragma once

#include <string_view>

#include "text/text.h"

namespace kavlor {

// The hexadecimal digit ("0" to "F") of a colour name such as "BrightBlue"; "0" for any
// text that is not one of the sixteen names, compared whole after upper-casing.
Text ColourDigit(std::string_view name);

// The in-band code "@X" + background digit + foreground digit, e.g. "@X7F".
Text ColourCode(std::string_view background, std::string_view foreground);

// The code of a foreground on the black background: "@X0" + its digit.
Text OnBlackCode(std::string_view foreground);

}  // namespace kavlor
