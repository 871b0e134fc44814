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

// The colours as classes; each also sets the variable that the block characters paint with.
std::string ColourRules() {
  const std::string e = "." + std::string(kHtmlElementClass);
  std::string rules;
  for (int i = 0; i < 16; ++i) {
    std::string colour = CssColour(kPcColourRgb[i]);
    rules += e + " .kavlor-f" + kHexDigits[i] + "{color:" + colour + ";--kavlor-fg:" + colour + "}";
    rules += e + " .kavlor-b" + kHexDigits[i] + "{background-color:" + colour +
             ";--kavlor-bg:" + colour + "}\n";
  }
  return rules;
}

// The style rules of the element, every one under its class. The art's font shrinks with the
// width of the element (80 cells of about 0.6 em fit in 49 em) and never grows past 16 px;
// every run is a box exactly one row high, so that the rows' backgrounds meet without a gap.
std::string ElementRules() {
  const std::string e = "." + std::string(kHtmlElementClass);
  return e + "{container-type:inline-size;max-width:100%}\n" + e +
         " .kavlor-art{margin:0;overflow-x:auto;font-family:\"DejaVu Sans Mono\","
         "\"Liberation Mono\",\"Noto Sans Mono\",\"Cascadia Mono\",Consolas,\"Lucida Console\","
         "\"Courier New\",monospace;font-size:16px;font-size:min(16px,100cqi/49);line-height:1.2;"
         "font-variant-ligatures:none;font-kerning:none}\n" +
         e + " .kavlor-art span{display:inline-block;height:1.2em;vertical-align:top}\n" + e +
         " .kavlor-art .kavlor-full{color:transparent;background:var(--kavlor-fg)}\n" + e +
         " .kavlor-art .kavlor-lower{color:transparent;background:linear-gradient("
         "var(--kavlor-bg) 50%,var(--kavlor-fg) 50%)}\n" +
         e +
         " .kavlor-art .kavlor-upper{color:transparent;background:linear-gradient("
         "var(--kavlor-fg) 50%,var(--kavlor-bg) 50%)}\n" +
         e +
         " .kavlor-art .kavlor-left{color:transparent;background:linear-gradient(to right,"
         "var(--kavlor-fg) 50%,var(--kavlor-bg) 50%)}\n" +
         e +
         " .kavlor-art .kavlor-right{color:transparent;background:linear-gradient(to right,"
         "var(--kavlor-bg) 50%,var(--kavlor-fg) 50%)}\n" +
         e + " .kavlor-made{margin:0.5em 0;font-size:0.875em}\n" + e +
         " .kavlor-lists{overflow-x:auto}\n" + e +
         " .kavlor-hidden{position:absolute;width:1px;height:1px;margin:-1px;padding:0;"
         "border:0;overflow:hidden;clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap}\n" +
         e + " .kavlor-table{border-collapse:collapse}\n" + e + " .kavlor-table th," + e +
         " .kavlor-table td{padding:0 0.5em;text-align:left}\n" + e +
         " .kavlor-table caption{text-align:left}\n" + ColourRules();
}

// How a code page 437 byte is drawn: as text, or as a block painted by its run's background.
const char* BlockClass(unsigned char byte) {
  switch (byte) {
    case 0xDB:
      return "kavlor-full";
    case 0xDC:
      return "kavlor-lower";
    case 0xDD:
      return "kavlor-left";
    case 0xDE:
      return "kavlor-right";
    case 0xDF:
      return "kavlor-upper";
    default:
      return nullptr;
  }
}

// One run of colours as spans: the bytes in stretches that are drawn alike.
void AppendRun(std::string& out, const DisplayRun& run) {
  std::string colours = std::string("kavlor-f") + kHexDigits[run.foreground] + " kavlor-b" +
                        kHexDigits[run.background];
  std::size_t begin = 0;
  while (begin < run.bytes.size()) {
    const char* block = BlockClass(static_cast<unsigned char>(run.bytes[begin]));
    std::size_t end = begin + 1;
    while (end < run.bytes.size() &&
           BlockClass(static_cast<unsigned char>(run.bytes[end])) == block) {
      ++end;
    }
    std::string glyphs;
    for (std::size_t i = begin; i < end; ++i) {
      glyphs += Cp437Glyph(static_cast<unsigned char>(run.bytes[i]));
    }
    out += "<span class=\"" + colours + (block ? std::string(" ") + block : "") + "\">" +
           Escaped(glyphs) + "</span>";
    begin = end;
  }
}

// The time of ISO 8601 YYYY-MM-DDTHH:MM:SS+HH:MM as a reader sees it: "YYYY-MM-DD HH:MM".
std::string ShownTime(std::string_view iso) {
  if (iso.size() < 16) return std::string(iso);
  return std::string(iso.substr(0, 10)) + " " + std::string(iso.substr(11, 5));
}

std::string TableHtml(const HtmlTable& table, const HtmlPageOptions& options) {
  std::string out = std::string("<div class=\"kavlor-lists") +
                    (options.show_table ? "" : " kavlor-hidden") +
                    "\">\n<table class=\"kavlor-table\">\n<caption>" + Escaped(options.title) +
                    "</caption>\n<thead>\n<tr>";
  for (const std::string& header : table.headers) {
    out += "<th scope=\"col\">" + Escaped(header) + "</th>";
  }
  out += "</tr>\n</thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    out += "<tr>";
    for (const std::string& cell : row) out += "<td>" + Escaped(cell) + "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n";
}

std::string ElementHtml(const DisplayFile& file, const HtmlPageOptions& options) {
  std::string out = "<div class=\"" + std::string(kHtmlElementClass) + "\">\n";
  if (options.fragment) out += "<style>\n" + ElementRules() + "</style>\n";
  // With the table beside it the art is decoration; without, it is one image with a name.
  out += options.table ? "<pre class=\"kavlor-art\" aria-hidden=\"true\">\n"
                       : "<pre class=\"kavlor-art\" role=\"img\" aria-label=\"" +
                             Escaped(options.title) + "\">\n";
  for (const DisplayRow& row : file.rows) {  // the parser drops the first line end, never a row
    for (const DisplayRun& run : RunsOf(row)) AppendRun(out, run);
    out += '\n';
  }
  out += "</pre>\n";
  if (!options.generated.empty()) {
    out += "<p class=\"kavlor-made\">Made <time datetime=\"" + Escaped(options.generated) + "\">" +
           Escaped(ShownTime(options.generated)) + "</time></p>\n";
  }
  if (options.table) out += TableHtml(*options.table, options);
  return out + "</div>\n";
}

}  // namespace

std::string HtmlPage(const DisplayFile& file, const HtmlPageOptions& options) {
  if (options.fragment) return ElementHtml(file, options);
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         Escaped(options.title) +
         "</title>\n"
         "<style>\n"
         "body{margin:0;padding:8px;background-color:#000000;color:#AAAAAA;"
         "font-family:sans-serif}\n" +
         ElementRules() +
         "</style>\n"
         "</head>\n"
         "<body>\n" +
         ElementHtml(file, options) + "</body>\n</html>\n";
}

}  // namespace kavlor
