#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "text/text.h"

namespace kavlor {

// What the command line asks Kavlor to do.
struct CommandLine {
  enum class Action {
    kRun,            // a run over the INI file named by tail
    kCheck,          // a check of the board the INI file named by tail sets up
    kHelp,           // the list of options
    kVersion,        // the version
    kDisplay,        // --show, --ansi or --html with their operands in display_args
    kUnknownOption,  // an option Kavlor does not know, in unknown
    kOptionsLast,    // options after an INI path that is not there; unknown holds the command
                     // line with them first
  };
  Action action = Action::kRun;
  bool quiet = false;  // no banner and no phase lines: only warnings and failures
  Text tail;           // the command-line tail that names the INI file
  std::vector<std::string> display_args;
  std::string unknown;
};

// Tells whether a command-line tail names an INI file that exists.
using IniProbe = std::function<bool(std::string_view tail)>;

// Reads the arguments after the program name. Options come first; the rest, joined by
// blanks, is the INI path's tail. An argument that starts with "-" and is no option is the
// INI path only when ini_exists says a file of that name is there, and so are options that
// end the tail.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const IniProbe& ini_exists);

// Writes the usage with every option.
void ShowHelp(Console& console);
// Writes "kavlor" and the version.
void ShowVersion(Console& console);
// The line that reports an unknown option, with where to find the known ones.
Text UnknownOptionLine(std::string_view option);
// The line that reports options after the INI path, with the command line that was meant.
Text OptionsFirstLine(std::string_view command);

}  // namespace kavlor
