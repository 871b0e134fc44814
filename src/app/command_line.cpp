/*
 * Turns the arguments after the program name into one CommandLine value and builds the texts that
 * answer --help, --version and an unknown option. ParseCommandLine reads options from the left
 * until one decides the action or a non-option appears, then joins what is left into the tail. It
 * opens no file itself: the caller's probe says whether a name exists.
 */
#include "app/command_line.h"

#include "text/version.h"

namespace kavlor {

namespace {

// Kept by hand beside the parser: a new option in ParseCommandLine shows up in the help only when
// it is added here too.
constexpr std::string_view kUsage[] = {
    "Usage: kavlor [-q] [INI-FILE]",
    "       kavlor --check [INI-FILE]",
    "       kavlor --show FILE | --ansi FILE [OUT] | --html FILE [TITLE]",
    "       kavlor --help | --version",
    "Reads the BBS activity log that INI-FILE (default KAVLOR.INI) names, writes the",
    "'Previous Caller History' bulletin and, when switched on, the 'New User' bulletin,",
    "and trims the log when TrimLog says yes.",
    "",
    "  -q, --quiet          no banner and no phase lines; warnings and failures still show",
    "  --check              reads the INI file and the log, prints every warning and every",
    "                       file the run could not read or write, and writes nothing",
    "  --show FILE          prints a display file as a caller's terminal shows it",
    "  --ansi FILE [OUT]    writes a display file as ANSI art, to OUT or standard output",
    "  --html FILE [TITLE]  prints a display file as a self-contained HTML page",
    "  -h, --help, /?       prints this list",
    "  --version            prints the version",
    "",
    "Exit status: 0 done, 1 a required setting or file is missing, 2 a file or number",
    "failed, 3 (--check) only warnings, 129, 130 or 143 ended by a hang-up, Ctrl-C or a",
    "termination signal.",
};

bool IsDisplayOption(std::string_view arg) {
  return arg == "--show" || arg == "--ansi" || arg == "--html";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const IniProbe& ini_exists) {
  CommandLine line;
  std::size_t i = 0;
  bool options_ended = false;  // by "--": what follows is a name, whatever it starts with
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-q" || arg == "--quiet") {
      line.quiet = true;
    } else if (arg == "--check") {
      line.action = CommandLine::Action::kCheck;
    } else if (arg == "-h" || arg == "--help" || arg == "/?") {
      line.action = CommandLine::Action::kHelp;
      // Returns at once, so "--help -x" is still help and a -q counts only when it stands before
      // this option.
      return line;
    } else if (arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (IsDisplayOption(arg)) {
      line.action = CommandLine::Action::kDisplay;
      // The option itself stays in front, because RunDisplayOption picks its work by args[0]: "-q
      // --show A" gives {"--show", "A"}.
      line.display_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return line;
    } else if (arg == "--") {
      // Steps past the "--" so that it does not become part of the tail.
      ++i;
      options_ended = true;
      break;
    } else {
      break;
    }
  }
  for (std::size_t j = i; j < args.size(); ++j) {
    if (j > i) line.tail += ' ';
    line.tail += args[j];
  }
  // A mistyped option must not be taken for the name of an INI file that is not there.
  if (!options_ended && i < args.size() && args[i].size() > 1 && args[i][0] == '-' &&
      !ini_exists(line.tail)) {
    // The probe saw the whole tail, so "-my board.ini" given as two arguments still runs when that
    // file exists. This also replaces kCheck: "--check -x" reports the option instead of checking.
    line.action = CommandLine::Action::kUnknownOption;
    line.unknown = args[i];
  }
  return line;
}

void ShowHelp(Console& console) {
  for (std::string_view text : kUsage) {
    console.Write(text);
    console.LineEnd();
  }
}

void ShowVersion(Console& console) {
  console.Write("kavlor " + Text(VersionText));
  console.LineEnd();
}

Text UnknownOptionLine(std::string_view option) {
  return "kavlor: unknown option '" + Text(option) + "' (kavlor --help lists the options)";
}

}  // namespace kavlor
