#pragma once

#include <string>

#include "bulletin/display_file.h"

namespace kavlor {

// The display file for a UTF-8 terminal: each row's glyphs and a line end ("\n"). With
// colour, each change of colours is an ANSI sequence (bright backgrounds as bright colours,
// never blinking) and the colours are reset before every line end, so no row bleeds into
// the next and the terminal is left in its own colours.
std::string TerminalText(const DisplayFile& file, bool colour);

}  // namespace kavlor
