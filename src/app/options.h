#pragma once

#include <string>
#include <vector>

#include "files/clock.h"
#include "files/path_resolver.h"
#include "text/byte_stream.h"

namespace kavlor {

// Where a display option writes and what its standard output is.
struct DisplayOutput {
  ByteSink& standard_output;
  bool colour_terminal;        // standard output is a terminal and NO_COLOR is unset or empty
  bool terminal;               // standard output is a terminal, whatever NO_COLOR says
  std::string generated = "";  // the time of the run, ISO 8601 with offset, shown on a web page
};

// The whole display file at path, looked up through paths; a file that is not there ends the run
// with exit status 1
// ("Error: Display file PATH does not exist.", with its host path where it has a drive
// letter), one that cannot be read with a failure.
std::string ReadDisplayFile(const PathResolver& paths, const std::string& path);

// Answers "--show FILE", "--ansi FILE [OUT]" and "--html FILE [TITLE]": the display file
// shown as a caller sees it, as ANSI art, or as an HTML page. FILE is a DOS path looked up
// through the drives of a run (KAVLOR_DRIVES and the [Drives] of KAVLOR.INI in the current
// directory); a FILE that ends in ".INI" is a board's INI file and stands for its bulletins
// (for --show both, the new-user bulletin when it is on and there; else the caller history),
// its own [Drives] in force. True when args (the command
// line after the program name) began with one of them; ends by RunEnded when the file is
// missing or unreadable, the option lacks its file, or "--ansi" without OUT would write its
// code page 437 art onto a terminal.
bool RunDisplayOption(const std::vector<std::string>& args, const DisplayOutput& output,
                      const CalendarDate& today);

}  // namespace kavlor
