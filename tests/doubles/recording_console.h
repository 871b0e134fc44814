#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kavlor::testing {

// A console that keeps what is written to it as plain text, line ends as "\n"; spinner
// characters are counted, not written.
class RecordingConsole : public Console {
 public:
  void SetColours(int, int) override {}
  void Write(std::string_view text) override {
    text_ += text;
    column_ += static_cast<int>(text.size());
  }
  void LineEnd() override {
    text_ += "\n";
    column_ = 1;
  }
  int Column() const override { return column_; }
  void MoveToColumn(int column) override { column_ = column; }
  void ShowSpinner(int, char) override { ++spins_; }
  void Bell() override { ++bells_; }
  void Flush() override {}
  void Restore() override {}
  void WaitForKey() override {}

  // Everything written so far.
  const std::string& text() const { return text_; }
  // How many spinner characters were shown.
  int spins() const { return spins_; }
  // How often the bell sounded.
  int bells() const { return bells_; }

 private:
  std::string text_;
  int column_ = 1;
  int spins_ = 0;
  int bells_ = 0;
};

}  // namespace kavlor::testing
