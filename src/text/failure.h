#pragma once

#include <string>
#include <string_view>

#include "text/findings.h"

namespace kavlor {

// How a run ends, as the process exit status that a sysop's batch file or scheduler sees.
enum class ExitStatus : int {
  kNormal = 0,
  kErrorExit = 1,  // a setting or file that Kavlor tests for itself is missing
  kFailure = 2,    // a file operation or a number failed
  kWarnings = 3,   // a check of the board found warnings and nothing worse
  // Ended by a signal: 128 + its number, as shells report it.
  kHungUp = 129,       // the terminal went away (SIGHUP, the console window closed)
  kInterrupted = 130,  // Ctrl-C (SIGINT)
  kTerminated = 143,   // asked to stop (SIGTERM, a shutdown)
};

// The failure messages that a sysop sees, kept in one place so tests can name them.
namespace msg {
inline constexpr std::string_view kBadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kNameTooLong = "Bad file name (too long for the system)";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kInputPastEnd = "Input past end of file";
inline constexpr std::string_view kFileAlreadyExists = "File already exists";
inline constexpr std::string_view kRenameAcrossDisks = "Rename across disks";
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
}  // namespace msg

// The one exception that ends a run early; main catches it and reports it.
class RunEnded {
 public:
  // An error exit: `text` is written, preceded by `leading_line_ends` line ends, then the bell.
  static RunEnded ErrorExit(std::string text, int leading_line_ends = 0);
  // A failure: `message` from the failure table, `where` tells where in Kavlor it arose.
  static RunEnded Failure(std::string_view message, std::string where);
  // An interruption by the sysop (Ctrl-C) or a termination signal, ending with status.
  static RunEnded Interrupted(ExitStatus status = ExitStatus::kInterrupted);

  ExitStatus status() const { return status_; }
  const std::string& message() const { return message_; }
  const std::string& where() const { return where_; }
  int leading_line_ends() const { return leading_line_ends_; }
  // The warnings that the run had found before it ended, for the report to add.
  const Findings& findings() const { return findings_; }
  // The same end, carrying findings.
  RunEnded WithFindings(Findings findings) const;

 private:
  RunEnded(ExitStatus status, std::string message, std::string where, int leading)
      : status_(status),
        message_(std::move(message)),
        where_(std::move(where)),
        leading_line_ends_(leading) {}

  ExitStatus status_;
  std::string message_;
  std::string where_;
  int leading_line_ends_;
  Findings findings_;
};

// Ends the run with a failure message; `where` defaults to the innermost ScopedWhere.
[[noreturn]] void Fail(std::string_view message, std::string where = {});

// Names the activity in progress for failure reports while it is alive ("reading the log").
class ScopedWhere {
 public:
  explicit ScopedWhere(std::string text);
  ~ScopedWhere();
  ScopedWhere(const ScopedWhere&) = delete;
  ScopedWhere& operator=(const ScopedWhere&) = delete;

 private:
  std::string previous_;
};

// The innermost activity named by a ScopedWhere, or "" outside any.
const std::string& CurrentWhere();

}  // namespace kavlor
