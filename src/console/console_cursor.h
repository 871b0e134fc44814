#pragma once

#include <algorithm>

namespace kavlor {

// The width of the console that Kavlor's screen is laid out for.
inline constexpr int kConsoleColumns = 80;

// The cursor column of an 80-column console whose wrap after column 80 waits for the next
// character, so a row that is filled exactly and then ended takes one row, not two.
class ConsoleCursor {
 public:
  // The column, from 1, on which the cursor stands (80 while a wrap is pending).
  int column() const { return column_; }
  // True when column 80 was written and the next character goes to the next row.
  bool wrap_pending() const { return pending_ != Pending::kNone; }
  // The column at which the next character would be written.
  int NextColumn() const { return wrap_pending() ? 1 : column_; }

  // Prepares one character; true when the cursor must first go to column 1 of the next row.
  bool BeginCharacter() {
    if (!wrap_pending()) return false;
    NewRow();
    return true;
  }
  // Records a character of text written at column().
  void EndCharacter() { Advance(Pending::kText); }
  // Records a spinner character written at column().
  void EndSpinner() { Advance(Pending::kSpinner); }

  // Moves to a column of the current row; true when the cursor must first go to the next row.
  bool MoveTo(int column) {
    // Text that filled the row has put its next character, and so the status column taken
    // after it, on the next row; a spinner at column 80 stays on its own row.
    bool next_row = pending_ == Pending::kText;
    column_ = std::clamp(column, 1, kConsoleColumns);
    pending_ = Pending::kNone;
    return next_row;
  }
  // Records a line end: column 1 of the next row, no wrap pending.
  void NewRow() {
    column_ = 1;
    pending_ = Pending::kNone;
  }

 private:
  enum class Pending { kNone, kText, kSpinner };

  void Advance(Pending pending) {
    if (column_ < kConsoleColumns) {
      ++column_;
    } else {
      pending_ = pending;
    }
  }

  int column_ = 1;
  Pending pending_ = Pending::kNone;
};

}  // namespace kavlor
