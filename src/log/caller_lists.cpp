#include "log/caller_lists.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "log/board_stats.h"
#include "log/log_lines.h"
#include "text/text.h"

namespace kavlor {

namespace {

// A list needs room for entry 1, which every listed session takes.
std::size_t ListSize(std::int16_t setting) {
  return setting < 1 ? 1 : static_cast<std::size_t>(setting);
}

// True when the session's name matches a skip entry before the first empty one.
bool OnSkipList(const SessionRecord& current, const Settings& settings) {
  // Most boards skip nobody; their commits need no upper-cased name.
  if (settings.SkipList.empty() || settings.SkipList.front().empty()) return false;
  // Upper-cased into a fixed field so that a commit needs no heap.
  FixedText<25> upper = current.Name;
  for (char& c : upper.bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view name = TrimBlanks(upper.view());
  for (const Text& entry : settings.SkipList) {
    if (entry.empty()) return false;
    if (TrimBlanks(entry) == name) return true;
  }
  return false;
}

// True when a finished session goes into the lists: it is complete and not skipped.
bool Listed(const SessionRecord& current, const Settings& settings) {
  if (TrimBlanks(current.Name.view()).empty()) return false;
  if (TrimBlanks(current.OffTime.view()).empty()) return false;
  if (TrimBlanks(current.Graphics.view()).empty() && current.BadPasswordCount == 0) return false;
  return !OnSkipList(current, settings);
}

// Moves every entry one place down, from the bottom up, and puts a copy of session on top.
void InsertAtTop(std::vector<SessionRecord>& list, const SessionRecord& session) {
  if (list.empty()) return;
  std::copy_backward(list.begin(), list.end() - 1, list.end());
  list[0] = session;
}

}  // namespace

CallerLists MakeCallerLists(const Settings& settings) {
  CallerLists lists;
  lists.CallerList.assign(ListSize(settings.NumCallers), BlankSession());
  lists.NewUserList.assign(ListSize(settings.NumNewUsers), BlankSession());
  return lists;
}

void CommitSession(const SessionRecord& current, const Settings& settings, CallerLists& lists) {
  if (!Listed(current, settings)) return;
  InsertAtTop(lists.CallerList, current);
  if (settings.CreateNewUserBulletin && current.NewUser != kFalse) {
    InsertAtTop(lists.NewUserList, current);
  }
}

CallerRings::CallerRings(const Settings& settings, CallerLists& lists, BoardStats* stats)
    : settings_(settings),
      lists_(lists),
      stats_(stats),
      new_users_listed_(settings.CreateNewUserBulletin) {
  callers_.slots.resize(lists.CallerList.size());
  callers_.lines.resize(lists.CallerList.size());
  new_users_.slots.resize(lists.NewUserList.size());
  new_users_.lines.resize(lists.NewUserList.size());
}

void CallerRings::Commit(const SessionRecord& current, std::string_view log_on_line) {
  if (!Listed(current, settings_)) return;
  if (stats_ != nullptr) stats_->Count(current, log_on_line);
  callers_.Put(current, log_on_line);
  if (new_users_listed_ && current.NewUser != kFalse) new_users_.Put(current, log_on_line);
}

void CallerRings::Settle() {
  callers_.SettleInto(lists_.CallerList);
  new_users_.SettleInto(lists_.NewUserList);
}

std::size_t CallerRings::HeldBytes() const {
  std::size_t bytes = 0;
  for (const Ring* ring : {&callers_, &new_users_}) {
    for (const std::string& line : ring->lines) bytes += line.size();
  }
  return bytes;
}

void CallerRings::Ring::Put(const SessionRecord& session, std::string_view line) {
  if (slots.empty()) return;
  slots[next] = session;
  // Once every slot has held a line, a line of the usual length needs no allocation.
  lines[next].assign(line);
  next = next + 1 == slots.size() ? 0 : next + 1;
  ++count;
}

void CallerRings::Ring::SettleInto(std::vector<SessionRecord>& list) {
  if (count == 0) return;
  // The list keeps its entries below the sessions that came in, the newest at the top.
  const std::size_t taken = std::min({count, slots.size(), list.size()});
  std::copy_backward(list.begin(), list.end() - static_cast<std::ptrdiff_t>(taken), list.end());
  std::size_t slot = next;
  for (std::size_t i = 0; i < taken; ++i) {
    slot = slot == 0 ? slots.size() - 1 : slot - 1;
    list[i] = slots[slot];
    if (!lines[slot].empty()) ReadLogOnFields(lines[slot], list[i]);
  }
  next = 0;
  count = 0;
}

}  // namespace kavlor
