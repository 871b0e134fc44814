#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/console_plain.h"
#include "console/console_terminal.h"

namespace kavlor {

std::unique_ptr<Console> MakeProcessConsole() {
  // A reader that goes away (kavlor | head) must not end the run: the write just fails.
  signal(SIGPIPE, SIG_IGN);
  // A terminal that cannot move the cursor or show colours (TERM unset or "dumb", as in an
  // editor's shell buffer) gets the plain lines a redirected run writes.
  const char* term = std::getenv("TERM");
  bool capable = term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
  if (isatty(STDOUT_FILENO) != 1 || !capable)
    return std::make_unique<PlainConsole>(STDOUT_FILENO, STDERR_FILENO);
  const char* no_color = std::getenv("NO_COLOR");
  bool use_colour = no_color == nullptr || no_color[0] == '\0';
  return std::make_unique<TerminalConsole>(STDOUT_FILENO, use_colour, STDIN_FILENO);
}

}  // namespace kavlor
