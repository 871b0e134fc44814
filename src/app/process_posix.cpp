/*
 * Ties a run to a POSIX system: signals, arguments, terminal checks, the local clock and standard
 * output. A signal does not end the run by itself the first time; the handler files a request
 * through RequestInterrupt, and the run acts on it later.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "app/process.h"
#include "console/status_line.h"

namespace kavlor {

namespace {
// Runs inside a signal handler, so whatever it calls must be async-signal-safe. SIGINT is the case
// left over after the other two.
void OnInterrupt(int signal) {
  RequestInterrupt(signal == SIGHUP    ? ExitStatus::kHungUp
                   : signal == SIGTERM ? ExitStatus::kTerminated
                                       : ExitStatus::kInterrupted);
}
}  // namespace

void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit then reads as "Disk full" instead of killing the run mid-write.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The reset set below works per signal: after one Ctrl-C, a first SIGTERM still reaches the
  // handler.
  sigemptyset(&action.sa_mask);
  // A second Ctrl-C ends a run that is stuck somewhere no spinner step reaches.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool PersonPresent() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

RunTime SystemRunTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900, so December 2026 arrives as 11 and 126. tm_gmtoff
  // is in seconds: -18000 becomes -300 minutes.
  return {{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900},
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(local.tm_gmtoff / 60)};
}

int UtcOffsetMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

bool ColourTerminalOutput() {
  const char* no_color = std::getenv("NO_COLOR");
  return TerminalOutput() && (no_color == nullptr || no_color[0] == '\0');
}

bool TerminalOutput() { return isatty(STDOUT_FILENO) == 1; }

StandardOutput::StandardOutput(bool lines_for_readers) : out_(STDOUT_FILENO, lines_for_readers) {}

void StandardOutput::Write(std::string_view bytes) {
  out_.Append(bytes);
  out_.Flush();
}

}  // namespace kavlor
