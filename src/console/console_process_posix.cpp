#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "console/console_plain.h"
#include "console/console_terminal.h"

namespace kavlor {

std::unique_ptr<Console> MakeProcessConsole() {
  // A reader that goes away (kavlor | head) must not end the run: the write just fails.
  signal(SIGPIPE, SIG_IGN);
  if (isatty(STDOUT_FILENO) != 1) return std::make_unique<PlainConsole>(STDOUT_FILENO);
  const char* no_color = std::getenv("NO_COLOR");
  bool use_colour = no_color == nullptr || no_color[0] == '\0';
  return std::make_unique<TerminalConsole>(STDOUT_FILENO, use_colour, STDIN_FILENO);
}

}  // namespace kavlor
