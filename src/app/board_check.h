#pragma once

#include <string_view>

#include "console/console.h"
#include "files/clock.h"
#include "text/failure.h"

namespace kavlor {

// Checks the board as a run would see it, writing nothing: the warnings, and every file the
// run would fail to read or write. kNormal when all is well, kWarnings when there are only
// warnings, kFailure when a file stands in the way; ends by RunEnded as a run would.
ExitStatus CheckBoard(std::string_view command_tail, Console& console, const CalendarDate& today);

}  // namespace kavlor
