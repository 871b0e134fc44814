#include "app/publish.h"

#include "app/options.h"
#include "bulletin/display_file.h"
#include "console/console_cp437.h"
#include "files/files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

void ReplaceWhole(const Text& path, std::string_view bytes) {
  ScopedWhere where("writing " + path);
  ReplacementFile file = ReplacementFile::Begin(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace

void PublishHtmlPage(const Text& bulletin_path, const Text& html_path, std::string_view title_text,
                     HtmlPageOptions page) {
  page.title.clear();
  for (char c : title_text) page.title += Cp437Glyph(static_cast<unsigned char>(c));
  ReplaceWhole(html_path, HtmlPage(ParseDisplayFile(ReadDisplayFile(bulletin_path)), page));
}

void PublishCallerJson(const CallerLists& lists, std::string_view title_text, const RunTime& time,
                       const Text& json_path, const BoardFigures* stats) {
  ReplaceWhole(json_path, CallerListsJson(lists, title_text, time, stats));
}

}  // namespace kavlor
