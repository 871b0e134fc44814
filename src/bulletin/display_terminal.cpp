#include "bulletin/display_terminal.h"

#include "console/console_cp437.h"

namespace kavlor {

namespace {

// The ANSI colour number of each PC colour 0 to 7: the PC counts blue as 1, ANSI as 4.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourSequence(int foreground, int background) {
  int fg = (foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7];
  int bg = (background < 8 ? 40 : 100) + kAnsiOfPc[background & 7];
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

}  // namespace

std::string TerminalText(const DisplayFile& file, bool colour) {
  std::string out;
  for (const DisplayRow& row : file.rows) {
    for (const DisplayRun& run : RunsOf(row)) {
      if (colour) out += ColourSequence(run.foreground, run.background);
      for (char c : run.bytes) out += Cp437Glyph(static_cast<unsigned char>(c));
    }
    if (colour && !row.cells.empty()) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace kavlor
