#pragma once

#include <string_view>

#include "console/console.h"

namespace kavlor {

// A console for a quiet run (a nightly job that should mail only when something needs the
// sysop): the banner, the phase lines and the spinner are dropped, and only alerts (warnings,
// failures, error exits) reach the console underneath.
class QuietConsole : public Console {
 public:
  // Passes alerts on to inner, which must outlive this console.
  explicit QuietConsole(Console& inner) : inner_(inner) {}

  void SetColours(int foreground, int background) override;
  void Write(std::string_view text) override;
  void LineEnd() override;
  int Column() const override { return inner_.Column(); }
  void MoveToColumn(int column) override;
  void ShowSpinner(int, char) override {}
  void ShowSpinnerSteps(int, char, std::uint64_t) override {}
  void Bell() override;
  void Flush() override { inner_.Flush(); }
  void Restore() override { inner_.Restore(); }
  void WaitForKey() override { inner_.WaitForKey(); }
  void SelectStream(ConsoleStream stream) override;

 private:
  // True while the text written goes through to the console underneath.
  bool passing() const { return stream_ == ConsoleStream::kAlerts; }

  Console& inner_;
  ConsoleStream stream_ = ConsoleStream::kProgress;
};

}  // namespace kavlor
