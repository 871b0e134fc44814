#pragma once

#include <functional>
#include <string_view>

#include "maint/log_trim.h"

namespace kavlor {

// How the trimming phase left the log.
enum class TrimOutcome {
  kTrimmed,
  kKeptWhole,  // the log holds no recent session, so nothing was dropped
};

// Puts the trimmed copy in the place of the log at log_file (looked up through paths). The copy is
// brought up to date and switched in while leases prove that no program writes the log (waited for
// up to LongestWait(); a signal ends the wait) and hold up any node that opens the log meanwhile,
// so what a node writes stands in the new log in the order it wrote it. Until the old log's last
// bytes are in the new one, the old log keeps a recovery name that says where they belong, for
// FinishInterruptedSwitch. Any failure before the switch leaves the log exactly as it was.
//
// before_switch, when given, sees the old log, taken in up to trim.handled_to(), before the
// leases hold any node up for the switch; what it does must be on the disk when it returns,
// and a failure it ends the run with leaves the log whole. It is not called for a log that
// stays whole.
TrimOutcome ReplaceLog(TrimCopy& trim, const PathResolver& paths, std::string_view log_file,
                       const std::function<void(ByteSource& log)>& before_switch = {});

// Puts back into the log at log_file (looked up through paths) what a run that ended during a
// switch left under a recovery name: the old log's bytes that were not yet in the new one, before
// the lines written after the switch. Runs under the run lock, before anything else of the run;
// true when it put any bytes back.
bool FinishInterruptedSwitch(const PathResolver& paths, std::string_view log_file);

}  // namespace kavlor
