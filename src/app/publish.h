#pragma once

#include <string_view>

#include "bulletin/caller_json.h"
#include "bulletin/display_html.h"
#include "files/path_resolver.h"
#include "log/caller_lists.h"
#include "text/text.h"

namespace kavlor {

// Replaces html_path whole by the web page of the display file at bulletin_path (a bulletin
// just written), made as page says, titled by title_text in code page 437; both paths are
// looked up through paths.
void PublishHtmlPage(const PathResolver& paths, const Text& bulletin_path, const Text& html_path,
                     std::string_view title_text, HtmlPageOptions page);

// Replaces json_path (looked up through paths) whole by the JSON of the caller lists
// (CallerListsJson), with the board statistics when stats is given.
void PublishCallerJson(const PathResolver& paths, const CallerLists& lists,
                       std::string_view title_text, const RunTime& time, const Text& json_path,
                       const BoardFigures* stats = nullptr);

}  // namespace kavlor
