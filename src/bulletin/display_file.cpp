/*
 * Lays out display file bytes as rows of coloured cells and groups a row's cells into runs for the
 * code that prints them. One pass over the bytes carries the current colours and the current row
 * along; colours outlive a row, since only a code changes them. ParseDisplayFile comes first, and
 * RunsOf then works on each of its rows.
 */
#include "bulletin/display_file.h"

#include <optional>

namespace kavlor {

namespace {

std::optional<std::uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

DisplayFile ParseDisplayFile(std::string_view bytes) {
  DisplayFile file;
  // One row is open from the start and next_row opens another after closing one, so rows.back()
  // below is valid for every byte.
  file.rows.emplace_back();
  auto next_row = [&](RowEnd end) {
    file.rows.back().end = end;
    file.rows.emplace_back();
  };
  std::uint8_t foreground = kDisplayDefaultForeground;
  std::uint8_t background = kDisplayDefaultBackground;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // A code needs four bytes; a shorter or malformed one falls through and its "@" becomes a
    // cell.
    if (c == '@' && i + 3 < bytes.size() && bytes[i + 1] == 'X') {
      std::optional<std::uint8_t> bg = HexDigit(bytes[i + 2]);
      std::optional<std::uint8_t> fg = HexDigit(bytes[i + 3]);
      if (bg && fg) {
        background = *bg;
        foreground = *fg;
        // Skips three bytes here and the fourth through the loop's own step.
        i += 3;
        continue;
      }
    }
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      next_row(RowEnd::kLineEnd);
      continue;
    }
    if (c == '\n') {
      next_row(RowEnd::kLineEnd);
      continue;
    }
    std::vector<DisplayCell>& cells = file.rows.back().cells;
    cells.push_back({static_cast<unsigned char>(c), foreground, background});
    if (static_cast<int>(cells.size()) == kDisplayColumns) next_row(RowEnd::kWrap);
  }
  // Only one row can go: "\r\n\r\n" opens three rows and keeps two.
  if (file.rows.back().cells.empty()) file.rows.pop_back();
  return file;
}

std::vector<DisplayRun> RunsOf(const DisplayRow& row) {
  std::vector<DisplayRun> runs;
  for (const DisplayCell& cell : row.cells) {
    if (runs.empty() || runs.back().foreground != cell.foreground ||
        runs.back().background != cell.background) {
      runs.push_back({cell.foreground, cell.background, {}});
    }
    runs.back().bytes += static_cast<char>(cell.byte);
  }
  return runs;
}

}  // namespace kavlor
