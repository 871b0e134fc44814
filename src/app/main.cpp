/*
 * Program entry: prepares the process, parses the arguments, picks the plain or quiet console and
 * hands over to the one action the command line asks for. An action that cannot go on throws
 * RunEnded, which is reported in one place and turned into the exit status. The console is
 * restored last.
 */
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/board_check.h"
#include "app/command_line.h"
#include "app/options.h"
#include "app/process.h"
#include "app/run.h"
#include "console/console.h"
#include "console/console_quiet.h"
#include "files/files.h"

namespace {

// True when the tail names an INI file that is there, as the run would look it up.
bool IniExists(std::string_view tail) {
  // Parsing happens before main enters its try block, so a RunEnded that escaped from here would
  // terminate the program. A lookup that fails counts as a file that is not there.
  try {
    return kavlor::FileHasContent(kavlor::PathResolver(), kavlor::IniPathFor(tail));
  } catch (const kavlor::RunEnded&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using kavlor::CommandLine;
  kavlor::PrepareProcess();
  std::unique_ptr<kavlor::Console> process_console = kavlor::MakeProcessConsole();
  const CommandLine line =
      kavlor::ParseCommandLine(kavlor::CommandArguments(argc, argv), IniExists);
  // Declared outside the try block because the handlers and the final Restore still use the
  // console. It comes after process_console, which it wraps, and so is destroyed first.
  std::optional<kavlor::QuietConsole> quiet;
  if (line.quiet) quiet.emplace(*process_console);
  kavlor::Console& console = quiet ? static_cast<kavlor::Console&>(*quiet) : *process_console;
  kavlor::ExitStatus status = kavlor::ExitStatus::kNormal;
  try {
    switch (line.action) {
      case CommandLine::Action::kHelp:
        kavlor::ShowHelp(console);
        break;
      case CommandLine::Action::kVersion:
        kavlor::ShowVersion(console);
        break;
      // The braces end the life of standard_output before the next label; without them the jump to
      // later cases would not compile. front() is valid because the parser stores the option
      // itself first.
      case CommandLine::Action::kDisplay: {
        // What --show prints is text for a reader; ANSI art and web pages are bytes as made.
        kavlor::StandardOutput standard_output(line.display_args.front() == "--show");
        kavlor::DisplayOutput display{standard_output, kavlor::ColourTerminalOutput(),
                                      kavlor::TerminalOutput(),
                                      kavlor::IsoDateTime(kavlor::SystemRunTime())};
        kavlor::RunDisplayOption(line.display_args, display, kavlor::SystemDate());
        break;
      }
      case CommandLine::Action::kUnknownOption:
        console.SelectStream(kavlor::ConsoleStream::kAlerts);
        console.Write(kavlor::UnknownOptionLine(line.unknown));
        console.LineEnd();
        status = kavlor::ExitStatus::kFailure;
        break;
      case CommandLine::Action::kOptionsLast:
        console.SelectStream(kavlor::ConsoleStream::kAlerts);
        console.Write(kavlor::OptionsFirstLine(line.unknown));
        console.LineEnd();
        status = kavlor::ExitStatus::kFailure;
        break;
      case CommandLine::Action::kCheck:
        status = kavlor::CheckBoard(line.tail, console, kavlor::SystemDate());
        break;
      case CommandLine::Action::kRun:
        // Only an exception changes the status here; when Run returns, it stays kNormal.
        kavlor::Run(line.tail, console, kavlor::SystemDate());
        break;
    }
  } catch (const kavlor::RunEnded& end) {
    status = kavlor::ReportRunEnd(end, console, kavlor::PersonPresent());
  } catch (const std::bad_alloc&) {
    // Wrapped as a RunEnded so that running out of memory takes the same reporting path as other
    // failures.
    status = kavlor::ReportRunEnd(kavlor::RunEnded::Failure("Out of memory", {}), console,
                                  kavlor::PersonPresent());
  }
  // Placed after the handlers, so it also follows a reported failure.
  console.Restore();
  return static_cast<int>(status);
}
