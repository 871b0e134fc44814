#include "log/caller_lists.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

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
  if (TrimBlanks(current.Name.view()).empty()) return;
  if (TrimBlanks(current.OffTime.view()).empty()) return;
  if (TrimBlanks(current.Graphics.view()).empty() && current.BadPasswordCount == 0) return;
  if (OnSkipList(current, settings)) return;
  InsertAtTop(lists.CallerList, current);
  if (settings.CreateNewUserBulletin && current.NewUser != kFalse) {
    InsertAtTop(lists.NewUserList, current);
  }
}

}  // namespace kavlor
