#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace kavlor {

// The value of the number at the start of text (decimal, "&H" hex or "&O" octal), 0 if none.
double NumberValue(std::string_view text);
// True when text starts with a number that NumberValue reads, rather than giving 0 for want
// of one.
bool HoldsNumber(std::string_view text);
// x rounded to the nearest integer, halves to the even one; outside 16 bits fails "Overflow".
std::int16_t RoundToInt16(double x);
// The decimal digits of n after a sign place: a blank, or "-" for a negative n.
Text NumberText(int n);

}  // namespace kavlor
