#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "console/console_terminal.h"
#include "console/status_line.h"

namespace kavlor {

void TerminalConsole::WaitForKey() {
  DrawHeldSpinner();
  // Someone is asked to press a key, so the cursor shows where the answer goes.
  ShowCursor();
  out_.Flush();
  // Keys hammered while the run was failing must not answer a question not yet seen.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(input_fd_));
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  FlushConsoleInputBuffer(input);
  // A Ctrl-C ends the wait as a key would; it is looked for while no key comes.
  while (!InterruptRequested()) {
    if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace kavlor
