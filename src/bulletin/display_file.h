#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavlor {

// The width of the caller's screen on which a display file is laid out.
inline constexpr int kDisplayColumns = 80;
// The colours in force before a display file's first "@X" code: light grey on black.
inline constexpr std::uint8_t kDisplayDefaultForeground = 7;
inline constexpr std::uint8_t kDisplayDefaultBackground = 0;

// One character on the caller's screen: its code page 437 byte and PC colours 0 to 15.
struct DisplayCell {
  unsigned char byte = ' ';
  std::uint8_t foreground = kDisplayDefaultForeground;
  std::uint8_t background = kDisplayDefaultBackground;

  friend bool operator==(const DisplayCell&, const DisplayCell&) = default;
};

// How a screen row ended: by a line end in the file, by filling column 80, or at the file's end.
enum class RowEnd { kLineEnd, kWrap, kFileEnd };

// One row of the caller's screen, from column 1, holding only the cells written.
struct DisplayRow {
  std::vector<DisplayCell> cells;
  RowEnd end = RowEnd::kFileEnd;

  friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

// A display file as the caller's 80-column terminal lays it out.
struct DisplayFile {
  std::vector<DisplayRow> rows;
};

// Cells of one row that share their colours, in order, the bytes still code page 437.
struct DisplayRun {
  std::uint8_t foreground = kDisplayDefaultForeground;
  std::uint8_t background = kDisplayDefaultBackground;
  std::string bytes;

  friend bool operator==(const DisplayRun&, const DisplayRun&) = default;
};

// Lays out display file bytes as the BBS shows them: "@X" and two hex digits (either letter
// case; background first) set the colours, every other byte is a character, even a broken
// code. CR LF, a lone CR and a lone LF each end a row; writing column 80 moves the cursor to
// the next row at once, so a line end right after it leaves an empty row. The row the cursor
// rests on at the end is left out when nothing was written on it.
DisplayFile ParseDisplayFile(std::string_view bytes);

// The runs of a row: each maximal stretch of cells with the same colours.
std::vector<DisplayRun> RunsOf(const DisplayRow& row);

}  // namespace kavlor
