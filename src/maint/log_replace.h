#pragma once

#include <functional>
#include <string_view>

#include "maint/log_trim.h"

namespace kavlor {

// Puts the trimmed copy in the place of the log at log_file, in one step: once no other program
// holds the log open for writing (waited for up to LongestWait()), the bytes the BBS appended
// since the scan are taken in, the copy is written to the disk with the log's owner, group and
// permission bits and renamed over the log, and whatever a BBS still wrote into the old log
// meanwhile is carried into the new one. Up to the rename the log is never touched, so any
// failure before it leaves the log exactly as it was; after it, the recovery always runs and a
// failure says the log was trimmed.
//
// before_switch, when given, sees the old log, taken in up to trim.handled_to(), just before
// the copy is put in its place; what it does must be on the disk when it returns, and a
// failure it ends the run with leaves the log whole.
void ReplaceLog(TrimCopy& trim, std::string_view log_file,
                const std::function<void(ByteSource& log)>& before_switch = {});

}  // namespace kavlor
