/*
 * Models a text screen in memory, storing each character as a cell in the current colours. cursor_
 * tracks the column and a pending wrap while row_ tracks the row, so the two must advance
 * together: wherever cursor_ starts a new row, NextRow follows. At the last row NextRow scrolls,
 * keeping the lost row's text for Transcript.
 */
#include "console/console_screen.h"

#include <algorithm>
#include <stdexcept>

namespace kavlor {

namespace {

std::string WithoutTrailingBlanks(std::string text) {
  // For an all-blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

ScreenConsole::ScreenConsole() = default;

void ScreenConsole::SetColours(int foreground, int background) {
  foreground_ = foreground & 0x0F;
  background_ = background & 0x07;
}

void ScreenConsole::Write(std::string_view text) {
  for (char c : text) {
    // The wrap is taken only when another character arrives, so a row of exactly 80 does not move
    // row_ yet.
    if (cursor_.BeginCharacter()) NextRow();
    Put(c);
    cursor_.EndCharacter();
  }
}

void ScreenConsole::LineEnd() {
  cursor_.NewRow();
  NextRow();
}

void ScreenConsole::MoveToColumn(int column) {
  if (cursor_.MoveTo(column)) NextRow();
}

void ScreenConsole::ShowSpinner(int column, char spinner) {
  MoveToColumn(column);
  cursor_hidden_ = true;
  Put(spinner);
  // Unlike EndCharacter, this leaves no wrap pending at column 80, so the next step can overwrite
  // the spinner on the same row.
  cursor_.EndSpinner();
}

void ScreenConsole::Restore() {
  cursor_hidden_ = false;
  foreground_ = colour::kWhite;
  background_ = colour::kBlack;
}

std::string ScreenConsole::Row(int row) const {
  if (row < 1 || row > kRows) throw std::out_of_range("screen row " + std::to_string(row));
  std::string bytes;
  for (const Cell& cell : cells_[row - 1]) bytes += static_cast<char>(cell.byte);
  return bytes;
}

std::string ScreenConsole::RowText(int row) const { return WithoutTrailingBlanks(Row(row)); }

const ScreenConsole::Cell& ScreenConsole::At(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    throw std::out_of_range("screen cell " + std::to_string(row) + "," + std::to_string(column));
  }
  return cells_[row - 1][column - 1];
}

std::vector<std::string> ScreenConsole::Transcript() const {
  std::vector<std::string> rows = scrolled_off_;
  for (int row = 1; row <= row_; ++row) rows.push_back(RowText(row));
  return rows;
}

void ScreenConsole::NextRow() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // Row 1 must be saved before the move below overwrites it with row 2.
  scrolled_off_.push_back(RowText(1));
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  // A terminal fills the row that scrolls in with the current colours; the model does too.
  cells_.back().fill(Cell{' ', foreground_, background_});
}

void ScreenConsole::Put(char byte) {
  cells_[row_ - 1][cursor_.column() - 1] =
      Cell{static_cast<unsigned char>(byte), foreground_, background_};
}

}  // namespace kavlor
