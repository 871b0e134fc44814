/*
 * Builds colour codes from colour names, with the place of a name in ColourNames as its digit.
 */
#include "bulletin/colour_code.h"

#include "config/setting_table.h"

namespace kavlor {

Text ColourDigit(std::string_view name) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::span<const std::string_view> names = ColourNames();
  Text upper = UpperCase(name);
  // The order of ColourNames fixes the digits; the second bound keeps i within the sixteen of
  // kDigits.
  for (std::size_t i = 0; i < names.size() && i < kDigits.size(); ++i) {
    if (upper == UpperCase(names[i])) return Text(1, kDigits[i]);
  }
  return "0";
}

Text ColourCode(std::string_view background, std::string_view foreground) {
  return "@X" + ColourDigit(background) + ColourDigit(foreground);
}

Text OnBlackCode(std::string_view foreground) { return "@X0" + ColourDigit(foreground); }

}  // namespace kavlor
