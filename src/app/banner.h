#pragma once

#include "console/console.h"
#include "text/text.h"

namespace kavlor {

// Row `row` (1 to 3) of the start-up banner: exactly 80 code page 437 characters.
Text BannerRow(int row);
// Writes the banner box in bright white on blue, then leaves one empty line under it.
void ShowBanner(Console& console);

}  // namespace kavlor
