#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/process.h"
#include "console/status_line.h"

namespace kavlor {

namespace {

// The exit status of a run that a second Ctrl-C ends at once, as the shell reports a
// run ended by SIGINT elsewhere.
constexpr UINT kInterruptedStatus = 130;

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown end the run at its
// next unit of work, as a signal does elsewhere.
BOOL WINAPI OnControl(DWORD event) {
  static volatile LONG presses = 0;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // A second Ctrl-C ends a run that is stuck somewhere no spinner step reaches.
    if (InterlockedIncrement(&presses) > 1) ExitProcess(kInterruptedStatus);
    RequestInterrupt(ExitStatus::kInterrupted);
    return TRUE;
  }
  // A closed console window is the terminal going away; a logoff or shutdown, a termination.
  RequestInterrupt(event == CTRL_CLOSE_EVENT ? ExitStatus::kHungUp : ExitStatus::kTerminated);
  // The system ends the process once this returns; until then the run can end itself.
  Sleep(4000);
  return TRUE;
}

// The UTF-8 form of an argument the system gave.
Text Utf8Of(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  Text bytes(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

// True when the standard handle is a console.
bool IsConsole(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

void PrepareProcess() { SetConsoleCtrlHandler(OnControl, TRUE); }

// The arguments come from the system in UTF-16, so that any name survives; argv would hold
// them in the ANSI code page.
std::vector<std::string> CommandArguments(int, char**) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> arguments;
  if (argv == nullptr) return arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8Of(argv[i]));
  LocalFree(argv);
  return arguments;
}

RunTime SystemRunTime() {
  // Both clocks from one instant, so that their difference is the offset in force now.
  FILETIME utc_file;
  GetSystemTimeAsFileTime(&utc_file);
  FILETIME local_file;
  FileTimeToLocalFileTime(&utc_file, &local_file);
  SYSTEMTIME local;
  FileTimeToSystemTime(&local_file, &local);
  auto ticks = [](const FILETIME& t) {
    return static_cast<long long>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 |
                                  t.dwLowDateTime);
  };
  long long offset_minutes = (ticks(local_file) - ticks(utc_file)) / 600000000LL;
  return {{local.wMonth, local.wDay, local.wYear},
          local.wHour,
          local.wMinute,
          local.wSecond,
          static_cast<int>(offset_minutes)};
}

int UtcOffsetMinutes() {
  TIME_ZONE_INFORMATION zone;
  DWORD which = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return static_cast<int>(-bias);
}

bool ColourTerminalOutput() {
  const char* no_color = std::getenv("NO_COLOR");
  return TerminalOutput() && (no_color == nullptr || no_color[0] == '\0');
}

bool TerminalOutput() { return IsConsole(STD_OUTPUT_HANDLE); }

StandardOutput::StandardOutput(bool lines_for_readers) : out_(1, lines_for_readers) {}

void StandardOutput::Write(std::string_view bytes) {
  out_.Append(bytes);
  out_.Flush();
}

bool PersonPresent() { return IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_OUTPUT_HANDLE); }

}  // namespace kavlor
