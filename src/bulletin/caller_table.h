#pragma once

#include <vector>

#include "bulletin/display_html.h"
#include "log/session_record.h"

namespace kavlor {

// The caller list as the table of the caller history's web page: name, date, times, speed,
// graphics, counters, node and what the flag columns mark, in words. Blank entries are left
// out; texts are code page 437 turned into UTF-8.
HtmlTable CallerTable(const std::vector<SessionRecord>& list);

// The new-user list as the table of the new-user bulletin's web page: name, date, speed and
// graphics mode, as that bulletin lists them.
HtmlTable NewUserTable(const std::vector<SessionRecord>& list);

}  // namespace kavlor
