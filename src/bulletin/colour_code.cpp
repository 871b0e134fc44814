#include "bulletin/colour_code.h"

namespace kavlor {

namespace {

struct ColourName {
  std::string_view name;
  char digit;
};

// The PC text-mode palette in its usual order, searched from "BLACK" to "BRIGHTWHITE".
constexpr ColourName kColourNames[] = {
    {"BLACK", '0'},     {"BLUE", '1'},          {"GREEN", '2'},       {"CYAN", '3'},
    {"RED", '4'},       {"MAGENTA", '5'},       {"BROWN", '6'},       {"WHITE", '7'},
    {"GRAY", '8'},      {"BRIGHTBLUE", '9'},    {"BRIGHTGREEN", 'A'}, {"BRIGHTCYAN", 'B'},
    {"BRIGHTRED", 'C'}, {"BRIGHTMAGENTA", 'D'}, {"YELLOW", 'E'},      {"BRIGHTWHITE", 'F'},
};

}  // namespace

Text ColourDigit(std::string_view name) {
  Text upper = UpperCase(name);
  Text digit = "0";
  for (const ColourName& colour : kColourNames) {
    if (upper == colour.name) digit = Text(1, colour.digit);
  }
  return digit;
}

Text ColourCode(std::string_view background, std::string_view foreground) {
  return "@X" + ColourDigit(background) + ColourDigit(foreground);
}

Text OnBlackCode(std::string_view foreground) { return "@X0" + ColourDigit(foreground); }

}  // namespace kavlor
