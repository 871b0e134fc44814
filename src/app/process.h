#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/caller_json.h"
#include "console/console_output.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// Sets the process up for a run: broken pipes are ignored, Ctrl-C and termination signals
// end the run at its next unit of work.
void PrepareProcess();
// The command-line arguments after the program's name, in UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);
// True when standard input and standard output are both terminals: a person is there.
bool PersonPresent();
// The local date and time of day from the system clock.
RunTime SystemRunTime();
// How many minutes local time is ahead of UTC now (negative west of Greenwich).
int UtcOffsetMinutes();
// True when standard output is a terminal and NO_COLOR is unset or empty.
bool ColourTerminalOutput();
// True when standard output is a terminal.
bool TerminalOutput();

// Standard output as a byte sink, written out at once; best effort, as the console is. Lines
// for readers (UTF-8 text, "\n" line ends) go to a file or pipe as ConsoleOutput has them.
class StandardOutput : public ByteSink {
 public:
  explicit StandardOutput(bool lines_for_readers = false);
  void Write(std::string_view bytes) override;

 private:
  ConsoleOutput out_;
};

}  // namespace kavlor
