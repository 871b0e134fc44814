/*
 * Builds one HTML page from the rows of a display file, with the screen's colours as CSS classes.
 * Each run passes from code page 437 bytes to UTF-8 glyphs, is then escaped, and lands in a span
 * whose class names match the rules that ColourRules writes. Rows are separated by line ends
 * inside one pre element.
 */
#include "bulletin/display_html.h"

#include <cstdio>

#include "console/console_cp437.h"

namespace kavlor {

namespace {

// Indexes both the CSS rules and the span classes, so the names agree.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Text with the characters that HTML gives a meaning escaped.
std::string Escaped(std::string_view utf8) {
  // Working byte by byte suits UTF-8, because the bytes of a multi-byte character never equal one
  // of these four ASCII characters.
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CssColour(unsigned rgb) {
  // Room for "#", six digits and the closing null; a value above 0xFFFFFF would be cut.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

std::string ColourRules() {
  std::string rules;
  for (int i = 0; i < 16; ++i) {
    std::string colour = CssColour(kPcColourRgb[i]);
    rules += std::string(".f") + kHexDigits[i] + "{color:" + colour + "}";
    rules += std::string(".b") + kHexDigits[i] + "{background-color:" + colour + "}\n";
  }
  return rules;
}

}  // namespace

std::string HtmlPage(const DisplayFile& file, std::string_view title) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>" +
      Escaped(title) +
      "</title>\n"
      "<style>\n"
      "body{margin:0;padding:16px;background-color:#000000;color:#AAAAAA}\n"
      "pre.screen{margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Noto Sans Mono\","
      "\"Cascadia Mono\",Consolas,\"Lucida Console\",\"Courier New\",monospace;"
      "font-size:16px;line-height:1.15;font-variant-ligatures:none}\n" +
      ColourRules() +
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<pre class=\"screen\">\n";  // the parser drops this first line end, never a row
  for (const DisplayRow& row : file.rows) {
    for (const DisplayRun& run : RunsOf(row)) {
      page += std::string("<span class=\"f") + kHexDigits[run.foreground] + " b" +
              kHexDigits[run.background] + "\">";
      // The glyphs are joined before escaping, since Escaped expects UTF-8 and not code page 437
      // bytes.
      std::string glyphs;
      for (char c : run.bytes) glyphs += Cp437Glyph(static_cast<unsigned char>(c));
      page += Escaped(glyphs) + "</span>";
    }
    // Written for wrapped and empty rows as well, because the browser does not break lines at
    // column 80 by itself.
    page += '\n';
  }
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

}  // namespace kavlor
