#pragma once

#include <vector>

#include "config/settings.h"
#include "log/session_record.h"

namespace kavlor {

// The recent sessions of the log, entry 1 (index 0) the most recent.
struct CallerLists {
  std::vector<SessionRecord> CallerList;   // NumCallers entries
  std::vector<SessionRecord> NewUserList;  // NumNewUsers entries
};

// Both lists sized from the settings (at least one entry each) and blank.
CallerLists MakeCallerLists(const Settings& settings);
// Lists a finished session at the top of the lists, unless it is incomplete or skipped.
void CommitSession(const SessionRecord& current, const Settings& settings, CallerLists& lists);

}  // namespace kavlor
