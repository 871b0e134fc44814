/*
 * Puts into words what a finished scan tells about its log. NoSessionFinding follows the steps by
 * which a session is recognised and names the first one missing. ShownNamesFinding gathers the
 * listed names that look different when shown, and quotes one. Both give none when there is
 * nothing to report.
 */
#include "log/scan_finding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/shown_text.h"
#include "text/text.h"

namespace kavlor {

std::optional<Finding> NoSessionFinding(std::string_view log_path, const ScanCounts& counts,
                                        std::uint64_t bare_lf_count) {
  if (counts.sessions > 0) return std::nullopt;
  Text text = Text(log_path) + " holds no caller session";
  if (counts.lines == 0) {
    text += ": it holds no line.";
  } else if (bare_lf_count > 0) {
    // This comes before the separator test, because a log read as one long line can also count no
    // separator, and that message would hide the real cause.
    Text lines = counts.lines == 1 ? "one line" : std::to_string(counts.lines) + " lines";
    text += ": its lines end with LF only, so it reads as " + lines +
            "; the BBS ends each line with CR LF.";
  } else if (counts.separators == 0) {
    text += ": no line of 40 \"*\" starts a session.";
  } else if (counts.log_ons == 0) {
    text += ": no \"logged on\" line follows a line of 40 \"*\".";
  } else {
    text += ": no session reached its \"logged off\" line.";
  }
  return Finding{text};
}

std::optional<Finding> ShownNamesFinding(std::string_view log_path, const CallerLists& lists) {
  std::vector<std::string_view> names;  // each changed name once, newest first
  for (const std::vector<SessionRecord>* list : {&lists.CallerList, &lists.NewUserList}) {
    // entry must stay a reference: names keeps views of the records' text, which would dangle if
    // each entry were a copy.
    for (const SessionRecord& entry : *list) {
      std::string_view name = entry.Name.view();
      if (!ShownLogTextChanges(name)) continue;
      // Names go in at the back, so front() is the first changed name of the caller list, or of
      // the new-user list if the caller list has none.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  if (names.empty()) return std::nullopt;
  Text example = Text(TrimBlanks(ShownLogText(names.front())));
  Text text = names.size() == 1
                  ? "1 caller's name in " + Text(log_path) +
                        " holds control bytes or colour codes; it is shown with \"?\" (\"" +
                        example + "\")."
                  : std::to_string(names.size()) + " callers' names in " + Text(log_path) +
                        " hold control bytes or colour codes; they are shown with \"?\" (e.g. \"" +
                        example + "\").";
  return Finding{text};
}

}  // namespace kavlor
