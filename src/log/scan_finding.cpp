/*
 * Maps the counts of a finished scan to one finding by testing them from no line at all up to no
 * finished session; the first test that matches decides the text.
 */
#include "log/scan_finding.h"

#include <string>

#include "text/text.h"

namespace kavlor {

std::optional<Finding> NoSessionFinding(std::string_view log_path, const ScanCounts& counts,
                                        std::uint64_t bare_lf_count) {
  if (counts.sessions > 0) return std::nullopt;
  Text text = Text(log_path) + " holds no caller session";
  if (counts.lines == 0) {
    text += ": it holds no line.";
  } else if (bare_lf_count > 0) {
    // Stands before the separator test, since lines run together for want of CRs would otherwise
    // draw a text about missing separators or log-ons.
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

}  // namespace kavlor
