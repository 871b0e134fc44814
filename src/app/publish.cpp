/*
 * Builds a web page or the caller JSON completely in memory, then hands the bytes to ReplaceWhole,
 * which puts them in place of the old file with a single Commit.
 */
#include "app/publish.h"

#include "app/options.h"
#include "bulletin/display_file.h"
#include "console/console_cp437.h"
#include "files/files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

void ReplaceWhole(const PathResolver& paths, const Text& path, std::string_view bytes) {
  ScopedWhere where("writing " + path);
  ReplacementFile file = ReplacementFile::Begin(paths, path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace

void PublishHtmlPage(const PathResolver& paths, const Text& bulletin_path, const Text& html_path,
                     std::string_view title_text, HtmlPageOptions page) {
  page.title.clear();
  // The cast keeps bytes above 127 from turning negative where char is signed: 0xCD must arrive as
  // 205.
  for (char c : title_text) page.title += Cp437Glyph(static_cast<unsigned char>(c));
  // The page is built before ReplaceWhole is entered, so a bulletin that cannot be read fails
  // while the old page is still untouched.
  ReplaceWhole(paths, html_path,
               HtmlPage(ParseDisplayFile(ReadDisplayFile(paths, bulletin_path)), page));
}

void PublishCallerJson(const PathResolver& paths, const CallerLists& lists,
                       std::string_view title_text, const RunTime& time, const Text& json_path,
                       const BoardFigures* stats) {
  ReplaceWhole(paths, json_path, CallerListsJson(lists, title_text, time, stats));
}

}  // namespace kavlor
