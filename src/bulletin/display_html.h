#pragma once

#include <string>
#include <string_view>

#include "bulletin/display_file.h"

namespace kavlor {

// The RGB value (0xRRGGBB) of each of the 16 PC text colours, as the PC's display shows them.
inline constexpr unsigned kPcColourRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A self-contained UTF-8 HTML page of the display file: one <pre> line per screen row, each
// run of colours a <span> with classes "fX bY" (the hex digits of its colours), the 16 PC
// colours as CSS, a monospace font stack that holds the block and box characters, and
// title (UTF-8) as the page's title. It loads nothing from elsewhere.
std::string HtmlPage(const DisplayFile& file, std::string_view title);

}  // namespace kavlor
