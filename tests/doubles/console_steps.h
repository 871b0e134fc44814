#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/status_line.h"

namespace kavlor::testing {

// One call on a Console, so a test case can list what is written as data.
struct Step {
  enum Kind { kWrite, kLineEnd, kMove, kSpinner, kColours } kind;
  std::string text;
  int first = 0;
  int second = 0;
};

inline Step W(std::string text) { return {Step::kWrite, std::move(text)}; }
inline Step E() { return {Step::kLineEnd, {}}; }
inline Step M(int column) { return {Step::kMove, {}, column}; }
inline Step S(int column, char spinner) {
  return {Step::kSpinner, std::string(1, spinner), column};
}
inline Step C(int foreground, int background) {
  return {Step::kColours, {}, foreground, background};
}

// Makes the calls of steps on console, in order.
inline void Play(Console& console, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kWrite:
        console.Write(step.text);
        break;
      case Step::kLineEnd:
        console.LineEnd();
        break;
      case Step::kMove:
        console.MoveToColumn(step.first);
        break;
      case Step::kSpinner:
        console.ShowSpinner(step.first, step.text[0]);
        break;
      case Step::kColours:
        console.SetColours(step.first, step.second);
        break;
    }
  }
}

// n copies of a character.
inline std::string Fill(int n, char c = 'a') { return std::string(static_cast<std::size_t>(n), c); }

// The start-up box as the run writes it: a line end, three full rows in bright white on blue
// with no line end between them, then light grey on black and two line ends.
inline std::vector<Step> BannerSteps() {
  return {
      E(),
      C(colour::kBrightWhite, colour::kBlue),
      W("\xDB" + Fill(78, '\xDF') + "\xDB"),
      W("\xDD  Kavlor 1.00 \xFE Orlamo Previous Caller History \xFE " + Fill(28, ' ') + " \xDE"),
      W("\xDB" + Fill(78, '\xDC') + "\xDB"),
      C(colour::kWhite, colour::kBlack),
      E(),
      E()};
}

// A whole normal run's console after the banner: the INI load, the settings with `ini_spins`
// lookups, the scan with `log_spins` lines, the bulletin and the trimming line.
inline void PlayStatusLines(Console& console, int ini_spins, int log_spins) {
  StatusLine status(console);
  status.BeginStatus({});
  status.Spin();
  console.MoveToColumn(status.StatusColumn());
  status.BeginStatus({"Reading ", "KAVLOR.INI", " file ... "});
  for (int i = 0; i < ini_spins; ++i) status.Spin();
  status.EndStatus();
  status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
  for (int i = 0; i < log_spins; ++i) status.Spin();
  status.EndStatus();
  console.Write("Trimming the log file ... ");
  console.Write("done.");
  console.LineEnd();
}

}  // namespace kavlor::testing
