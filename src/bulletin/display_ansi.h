#pragma once

#include <string>

#include "bulletin/display_file.h"
#include "files/clock.h"

namespace kavlor {

// The display file as ANSI art: code page 437 bytes, each control byte of the file a "?", CR
// LF where the file ended a line (a row filled to column 80 wraps by itself), each change of
// colours as "ESC[0;...m" with bold for a bright foreground and blink for a bright background, a
// reset at the end, then Ctrl-Z and a SAUCE record of the given date that declares 80 columns and
// iCE colours, so viewers show bright backgrounds instead of blinking.
std::string AnsiArt(const DisplayFile& file, const CalendarDate& date);

}  // namespace kavlor
