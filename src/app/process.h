#pragma once

#include "text/text.h"

namespace kavlor {

// Sets the process up for a run: broken pipes are ignored, Ctrl-C and termination signals
// end the run at its next unit of work.
void PrepareProcess();
// The command-line arguments joined by single blanks, as one tail.
Text CommandTail(int argc, char** argv);
// True when standard input and standard output are both terminals: a person is there.
bool PersonPresent();

}  // namespace kavlor
