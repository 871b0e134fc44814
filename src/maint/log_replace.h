#pragma once

#include <string_view>

#include "maint/log_trim.h"

namespace kavlor {

// Puts the trimmed copy in the place of the log at log_file, in one step: the bytes the BBS
// appended since the scan are taken in first, the copy is written to the disk with the log's
// owner, group and permission bits and renamed over the log, and whatever a BBS still wrote
// into the old log meanwhile is carried into the new one. Up to the rename the log is never
// touched, so any failure before it leaves the log exactly as it was.
void ReplaceLog(TrimCopy& trim, std::string_view log_file);

}  // namespace kavlor
