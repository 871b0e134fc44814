#pragma once

#include <string_view>

#include "app/console.h"
#include "text/clock.h"
#include "text/failure.h"
#include "text/text.h"

namespace kavlor {

// The version shown in the banner and in both bulletin footers.
inline constexpr std::string_view VersionText = "1.00";

// Runs Kavlor once over the INI file named by the command-line tail; ends early by RunEnded.
void Run(std::string_view command_tail, Console& console, const CalendarDate& today);

// Writes how a run ended early on the console and returns its exit status.
ExitStatus ReportRunEnd(const RunEnded& end, Console& console, bool person_present);

// The INI path for a command-line tail: "KAVLOR.INI", or the tail without leading blanks and
// with a to z upper-cased.
Text IniPathFor(std::string_view command_tail);
// The temporary trim file's path: the INI path up to and including its first ".", then "TMP".
Text TempFilePathFor(std::string_view ini_path);

}  // namespace kavlor
