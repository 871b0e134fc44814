#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "doubles/counting_spinner.h"
#include "files/clock.h"
#include "files/files.h"
#include "maint/log_replace.h"
#include "maint/log_trim.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"

namespace kavlor::testing {

// The head line of every trimmed log.
inline const std::string kHead = std::string(40, '*') + "\r\n";

inline Settings TrimSettings(const std::string& log_file, int days_to_keep = 7) {
  Settings settings;
  settings.LogFile = log_file;
  settings.TrimLog = true;
  settings.DaysToKeep = static_cast<std::int16_t>(days_to_keep);
  return settings;
}

// The "logged on" line of a caller session on date (MM/DD/YY).
inline std::string LogOnLine(std::string_view date, std::string_view name = "JOHN DOE") {
  return std::string(name) + " logged on " + std::string(date) + " 14:02 at 2400 baud Node 1";
}

// One caller session of the BBS's log, its lines ended with CR LF.
inline std::string SessionBlock(std::string_view log_on_line) {
  return std::string(40, '*') + "\r\n" + std::string(log_on_line) +
         "\r\nDownloaded file GAME.ZIP\r\nJOHN DOE logged off at 14:30\r\n";
}

// The day the trim tests run on, and a session well before it and one of the day before.
inline constexpr CalendarDate kTrimToday = {6, 15, 2026};
inline const std::string kOldSession = SessionBlock(LogOnLine("01/01/26"));
inline const std::string kRecentSession = SessionBlock(LogOnLine("06/14/26"));

// Feeds every line of reader to trim as the scan does.
inline void ScanInto(TrimCopy& trim, LineReader& reader) {
  trim.BeginScan(reader);
  while (!reader.AtEndOfFile()) {
    std::string_view line = reader.ReadLine();
    trim.OnLine(line, reader);
  }
  trim.EndScan(reader);
}

// Scans reader with trim as its tap, as the run does: in blocks of lines where it can, each
// block that trim no longer looks at marked by the workers, however small.
inline void ScanBlocksInto(TrimCopy& trim, LineReader& reader, const Settings& settings) {
  CallerLists lists = MakeCallerLists(settings);
  CountingSpinner spinner;
  LogScanner scanner(settings, lists);
  ScanLines(reader, scanner, spinner, &trim, 0);
}

// A trimming run over files: the scan of log_file into trim, then the log replaced.
inline void TrimRun(TrimCopy& trim, const Settings& settings,
                    const std::function<void()>& between = {}) {
  {
    InputFile log = InputFile::Open({}, settings.LogFile);
    LineReader reader(log);
    ScanInto(trim, reader);
  }
  if (between) between();
  ReplaceLog(trim, {}, settings.LogFile);
}

#ifndef _WIN32
// How a body run in a child process ended.
struct ChildEnd {
  int status = -1;      // exit status, or 128 + the signal that ended it
  std::string message;  // the RunEnded message and its "where", when one ended it
};

// Runs body in a forked child: exit status 0 when it returns, the RunEnded status when one
// ends it, 3 for anything else.
inline ChildEnd RunInChild(const std::function<void()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int status = 0;
    std::string message;
    try {
      body();
    } catch (const RunEnded& end) {
      status = static_cast<int>(end.status());
      message = end.message() + "|" + end.where();
    } catch (...) {
      status = 3;
    }
    if (!message.empty() && ::write(pipe_fds[1], message.data(), message.size()) < 0) status = 4;
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  ChildEnd end;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    end.message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}
#endif  // fork is a POSIX facility

}  // namespace kavlor::testing
