#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_cursor.h"

namespace kavlor {

// The PC's 80 x 25 text screen as a model in memory, so tests can see what the sysop sees:
// each cell holds a code page 437 byte and its colours; rows and columns count from 1.
class ScreenConsole : public Console {
 public:
  // The screen's size, as the PC's text mode has it.
  static constexpr int kRows = 25;
  static constexpr int kColumns = kConsoleColumns;

  // One character cell of the screen.
  struct Cell {
    unsigned char byte = ' ';
    int foreground = colour::kWhite;
    int background = colour::kBlack;
    bool operator==(const Cell&) const = default;
  };

  // A blank screen in light grey on black, the cursor at row 1, column 1.
  ScreenConsole();

  void SetColours(int foreground, int background) override;
  void Write(std::string_view text) override;
  void LineEnd() override;
  int Column() const override { return cursor_.NextColumn(); }
  void MoveToColumn(int column) override;
  void ShowSpinner(int column, char spinner) override;
  void Bell() override { ++bells_; }
  void Flush() override {}
  void Restore() override;
  void WaitForKey() override { ++key_waits_; }

  // The 80 bytes of row `row`.
  std::string Row(int row) const;
  // Row `row` without its trailing blanks.
  std::string RowText(int row) const;
  // The cell at row `row`, column `column`.
  const Cell& At(int row, int column) const;
  // The rows that scrolled off the top, oldest first, without trailing blanks.
  const std::vector<std::string>& ScrolledOff() const { return scrolled_off_; }
  // Every row written so far: those scrolled off, then rows 1 to the cursor row, each
  // without trailing blanks.
  std::vector<std::string> Transcript() const;

  // The row on which the cursor stands.
  int CursorRow() const { return row_; }
  // The column on which the cursor stands (80 while a wrap is pending).
  int CursorColumn() const { return cursor_.column(); }
  // True when column 80 was written and the next character goes to the next row.
  bool WrapPending() const { return cursor_.wrap_pending(); }
  // True while a spinner has hidden the cursor and no Restore has shown it again.
  bool CursorHidden() const { return cursor_hidden_; }
  // How often the bell sounded.
  int Bells() const { return bells_; }
  // How often the console waited for a key.
  int KeyWaits() const { return key_waits_; }
  // The colours of the text written next.
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }

 private:
  using Line = std::array<Cell, kColumns>;

  void NextRow();
  void Put(char byte);

  std::array<Line, kRows> cells_{};
  std::vector<std::string> scrolled_off_;
  ConsoleCursor cursor_;
  int row_ = 1;
  int foreground_ = colour::kWhite;
  int background_ = colour::kBlack;
  bool cursor_hidden_ = false;
  int bells_ = 0;
  int key_waits_ = 0;
};

}  // namespace kavlor
