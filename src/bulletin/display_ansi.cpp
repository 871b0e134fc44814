#include "bulletin/display_ansi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "text/shown_text.h"

namespace kavlor {

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourSequence(int foreground, int background) {
  std::string sequence = "\x1b[0";
  if (foreground >= 8) sequence += ";1";
  if (background >= 8) sequence += ";5";
  sequence += ";" + std::to_string(30 + kAnsiOfPc[foreground & 7]);
  sequence += ";" + std::to_string(40 + kAnsiOfPc[background & 7]) + "m";
  return sequence;
}

// A text field of the SAUCE record: cut or padded with blanks to width.
std::string Field(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, std::min(text.size(), width)));
  field.resize(width, ' ');
  return field;
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The 128-byte SAUCE record that ANSI viewers read for the width and the colour mode.
std::string SauceRecord(std::size_t file_size, std::size_t lines, const CalendarDate& date) {
  char date_text[48];
  std::snprintf(date_text, sizeof date_text, "%04d%02d%02d", date.year % 10000, date.month,
                date.day);
  std::string sauce = "SAUCE00";
  sauce += Field("", 35) + Field("", 20) + Field("", 20) + Field(date_text, 8);
  AppendLittleEndian(sauce, static_cast<std::uint32_t>(file_size), 4);
  sauce += '\x01';  // character data
  sauce += '\x01';  // ANSI
  AppendLittleEndian(sauce, kDisplayColumns, 2);
  AppendLittleEndian(sauce, static_cast<std::uint32_t>(std::min<std::size_t>(lines, 0xFFFF)), 2);
  AppendLittleEndian(sauce, 0, 4);
  sauce += '\x00';  // no comment block
  sauce += '\x01';  // iCE colours: the blink bit selects a bright background
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  sauce += font;
  return sauce;
}

}  // namespace

std::string AnsiArt(const DisplayFile& file, const CalendarDate& date) {
  std::string out;
  int foreground = -1;
  int background = -1;
  for (const DisplayRow& row : file.rows) {
    for (const DisplayRun& run : RunsOf(row)) {
      if (run.foreground != foreground || run.background != background) {
        out += ColourSequence(run.foreground, run.background);
        foreground = run.foreground;
        background = run.background;
      }
      // A control byte of the file would act on the viewer's screen instead of showing.
      for (char c : run.bytes) out += IsControlByte(c) ? '?' : c;
    }
    if (row.end == RowEnd::kLineEnd) out += "\r\n";
  }
  out += "\x1b[0m";
  std::size_t size = out.size();
  out += '\x1a';
  out += SauceRecord(size, file.rows.size(), date);
  return out;
}

}  // namespace kavlor
