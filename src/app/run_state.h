#pragma once

#include <string_view>
#include <utility>

#include "config/ini_store.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/status_line.h"
#include "files/path_resolver.h"
#include "files/run_lock.h"
#include "log/caller_lists.h"
#include "text/failure.h"
#include "text/findings.h"
#include "text/text.h"

namespace kavlor {

// The run-wide values and records, each written only in its own phase; a run and a check of
// the board share them.
struct RunState {
  explicit RunState(Console& c) : console(c), status(c) {}
  Console& console;
  StatusLine status;
  Text IniPath;
  // How the INI path and the settings' paths map onto host files: the environment's drives
  // until the INI file's [Drives] are read, and the spelling of the INI path as typed.
  PathResolver paths;
  IniStore ini;
  Settings settings;
  CallerLists lists;
  Findings findings;
};

// The phases that a run and a check share: the banner, the INI file found and loaded, the
// settings read, and the bulletins checked against the log and the INI file.
void ReadBoard(RunState& run, std::string_view command_tail);

// Who holds the run lock, as a message names it: "another Kavlor run", or the program.
Text LockHolderText(const LockState& state);

// Writes one line per finding, after the phase lines or the message of an early end.
void ReportFindings(const Findings& findings, Console& console);

// Runs phases; a run they end early carries the findings made so far, which often name its
// cause (a misspelt key behind a missing one).
template <typename Phases>
void KeepingFindings(RunState& run, Phases phases) {
  try {
    phases();
  } catch (const RunEnded& end) {
    if (run.findings.empty()) throw;
    throw end.WithFindings(std::move(run.findings));
  }
}

}  // namespace kavlor
