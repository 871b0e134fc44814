#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "console/console_terminal.h"

namespace kavlor {

void TerminalConsole::WaitForKey() {
  DrawHeldSpinner();
  // Someone is asked to press a key, so the cursor shows where the answer goes.
  ShowCursor();
  out_.Flush();
  // Keys hammered while the run was failing must not answer a question not yet seen.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  tcflush(input_fd_, TCIFLUSH);
  termios saved{};
  if (tcgetattr(input_fd_, &saved) != 0) return;
  termios single_key = saved;
  single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd_, TCSANOW, &single_key) != 0) return;
  char key = 0;
  // A signal (Ctrl-C) ends the wait as a key would.
  [[maybe_unused]] ssize_t got = read(input_fd_, &key, 1);
  tcsetattr(input_fd_, TCSANOW, &saved);
}

}  // namespace kavlor
