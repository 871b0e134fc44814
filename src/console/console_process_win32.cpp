#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "console/console_plain.h"
#include "console/console_terminal.h"

namespace kavlor {

std::unique_ptr<Console> MakeProcessConsole() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Redirected to a file or a pipe (a scheduled task's log), the output is plain lines.
  if (GetFileType(output) != FILE_TYPE_CHAR || !GetConsoleMode(output, &mode)) {
    return std::make_unique<PlainConsole>(_fileno(stdout), _fileno(stderr));
  }
  const char* no_color = std::getenv("NO_COLOR");
  bool use_colour = no_color == nullptr || no_color[0] == '\0';
  return std::make_unique<TerminalConsole>(_fileno(stdout), use_colour, _fileno(stdin));
}

}  // namespace kavlor
