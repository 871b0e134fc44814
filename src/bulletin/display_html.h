#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/display_file.h"

namespace kavlor {

// The RGB value (0xRRGGBB) of each of the 16 PC text colours, as the PC's display shows them.
inline constexpr unsigned kPcColourRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// What a bulletin lists, as a table for screen readers and for readers of the page's text;
// every text UTF-8.
struct HtmlTable {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // each with one text per header
};

// How the web page of a display file is made; every text UTF-8.
struct HtmlPageOptions {
  std::string title;      // the page's title, the table's caption, the art's name for readers
  std::string generated;  // when the page was made, ISO 8601 with offset; shown when not ""
  std::optional<HtmlTable> table;  // the lists beside the art; without one the art is an image
  bool show_table = false;         // the table shown below the art, not only to screen readers
  bool fragment = false;           // only the one element that holds the art and the table
};

// The class of the one element that holds the art, the table and the time of a page; every
// class of the page begins with "kavlor-".
inline constexpr std::string_view kHtmlElementClass = "kavlor-bulletin";

// A UTF-8 web page of the display file that loads nothing from elsewhere: one <pre> line per
// screen row, each run of colours a <span> with classes "kavlor-fX kavlor-bY" (the hex digits of
// its colours), block characters drawn as the background of their run, the 16 PC colours as
// CSS, a monospace font stack that holds the box characters, the art scaled down to the width
// it has. With a table the art is hidden from screen readers and the table stands beside it.
// A fragment is only the element of class kHtmlElementClass with its own style rules, each
// under that class, for the sysop's own page.
std::string HtmlPage(const DisplayFile& file, const HtmlPageOptions& options);

}  // namespace kavlor
