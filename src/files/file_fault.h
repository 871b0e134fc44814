#pragma once

#include <string>
#include <string_view>

#include "files/file_system.h"

namespace kavlor {

// What a failed file operation was doing; one error reads differently for each.
enum class FileOp {
  kOpenForReading,
  kOpenForWriting,  // creating or emptying a file, or opening one to write it
  kProbe,           // looking whether a file has content
  kTransfer,        // reading, writing or syncing an open file
  kDelete,
  kRename,     // a rename that never replaces a file
  kReplace,    // a bulletin's rename over the old one
  kTrim,       // any other step of trimming the log
  kTrimRename  // the trimmed copy's rename over the log
};

// The failure message for the operation op on the host path `path` (renamed to `to`) that
// failed with error: the message of the BBS's own tools, and the system's reason in
// parentheses where the message does not say it already ("Path/File access error (permission
// denied)"). The one place where a file system's error becomes a message.
std::string FaultMessage(FileOp op, FsError error, const std::string& path = {},
                         const std::string& to = {});
// A message of the BBS's tools with the system's reason for error added, as FaultMessage adds it.
std::string WithReason(std::string_view message, FsError error);

}  // namespace kavlor
