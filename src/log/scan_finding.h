#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "log/caller_lists.h"
#include "log/log_scanner.h"
#include "text/findings.h"

namespace kavlor {

// Why the log at log_path gave no caller session, as far as the scan's counts and the LF bytes
// within its lines tell; none when a session reached its "logged off" line.
std::optional<Finding> NoSessionFinding(std::string_view log_path, const ScanCounts& counts,
                                        std::uint64_t bare_lf_count);

// That listed callers' names hold control bytes or colour codes, which every view shows as
// "?" (ShownLogText): how many different names, and the newest as shown; none when no name
// of the lists holds one.
std::optional<Finding> ShownNamesFinding(std::string_view log_path, const CallerLists& lists);

}  // namespace kavlor
