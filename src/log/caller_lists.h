#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "log/session_record.h"

namespace kavlor {

class BoardStats;

// The recent sessions of the log, entry 1 (index 0) the most recent.
struct CallerLists {
  std::vector<SessionRecord> CallerList;   // NumCallers entries
  std::vector<SessionRecord> NewUserList;  // NumNewUsers entries
};

// Both lists sized from the settings (at least one entry each) and blank.
CallerLists MakeCallerLists(const Settings& settings);
// Lists a finished session at the top of the lists, unless it is incomplete or skipped.
void CommitSession(const SessionRecord& current, const Settings& settings, CallerLists& lists);

// Lists sessions as CommitSession does, but into rings, so that a commit copies one record and
// its "logged on" line and moves none; Settle puts them into the lists. Only the sessions that
// stay in the lists have the rest of their "logged on" line read.
class CallerRings {
 public:
  // Rings as long as the lists, which must outlive them; stats, when given, counts every
  // session that the lists take.
  CallerRings(const Settings& settings, CallerLists& lists, BoardStats* stats = nullptr);
  // The same test as CommitSession for a session whose fields are all filled but those that
  // ReadLogOnFields takes from log_on_line (none when log_on_line is empty, as no "logged on"
  // line is); a listed session goes into the rings.
  void Commit(const SessionRecord& current, std::string_view log_on_line);
  // Leaves the lists as CommitSession would have for each session committed since the last
  // Settle, its fields read from its "logged on" line, and empties the rings.
  void Settle();
  // The bytes of the "logged on" lines that the rings hold.
  std::size_t HeldBytes() const;

 private:
  // The newest sessions of one list, the oldest overwritten first.
  struct Ring {
    std::vector<SessionRecord> slots;
    std::vector<std::string> lines;  // each slot's "logged on" line
    std::size_t next = 0;            // the slot the next session takes
    std::size_t count = 0;           // the sessions put in since the last settle
    void Put(const SessionRecord& session, std::string_view line);
    void SettleInto(std::vector<SessionRecord>& list);
  };

  const Settings& settings_;
  CallerLists& lists_;
  BoardStats* stats_;
  bool new_users_listed_;
  Ring callers_;
  Ring new_users_;
};

}  // namespace kavlor
