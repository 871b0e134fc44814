#pragma once

#include <optional>
#include <string_view>

#include "config/settings.h"
#include "console/console.h"
#include "console/status_line.h"
#include "files/clock.h"
#include "files/path_resolver.h"
#include "log/board_stats.h"
#include "log/caller_lists.h"
#include "log/log_scanner.h"
#include "maint/log_replace.h"
#include "maint/log_trim.h"
#include "maint/trim_plan.h"
#include "text/failure.h"
#include "text/findings.h"
#include "text/text.h"
#include "text/version.h"

namespace kavlor {

// Runs Kavlor once over the INI file named by the command-line tail; ends early by RunEnded.
void Run(std::string_view command_tail, Console& console, const CalendarDate& today);

// Writes how a run ended early on the console and returns its exit status.
ExitStatus ReportRunEnd(const RunEnded& end, Console& console, bool person_present);

// The drives that the environment variable KAVLOR_DRIVES lists ("C=/home/sysop/dos;..."), or
// "" when it is not set.
std::string_view EnvironmentDrives();
// The sysop's home directory (HOME), which "~/" in [Drives] stands for; "" when it is not set.
std::string_view HomeDirectory();

// The INI path for a command-line tail: "KAVLOR.INI", or the tail without leading blanks and
// with a to z upper-cased.
Text IniPathFor(std::string_view command_tail);

// The phases below look the settings' paths up through paths.

// The scan phase: "Reading from LOG ... ", the lists filled from LogFile, "done."; a log that
// gave no session adds why to findings, when given, and what the log held goes to counts;
// stats, when given, counts the sessions that the lists take.
CallerLists ScanPhase(const PathResolver& paths, const Settings& settings, StatusLine& status,
                      ScanTap* tap, Findings* findings = nullptr, ScanCounts* counts = nullptr,
                      BoardStats* stats = nullptr);
// The caller history phase: OutputFile replaced by the bulletin under its own status line;
// false when another program holds the old bulletin, which then stays.
bool CallerBulletinPhase(const PathResolver& paths, const Settings& settings,
                         const CallerLists& lists, StatusLine& status);
// The new-user phase: NewUserBulletinFile replaced by the bulletin under its own status line;
// false when another program holds the old bulletin, which then stays.
bool NewUserBulletinPhase(const PathResolver& paths, const Settings& settings,
                          const CallerLists& lists, StatusLine& status);
// The statistics phase: StatsFile replaced by the board statistics bulletin under its own
// status line; false when another program holds the old bulletin, which then stays.
bool StatsBulletinPhase(const PathResolver& paths, const Settings& settings,
                        const BoardFigures& figures, StatusLine& status);
// The caller data phase: JsonFile replaced by the caller lists as JSON, with the board
// statistics when stats is given.
void CallerDataPhase(const PathResolver& paths, const Settings& settings, const CallerLists& lists,
                     StatusLine& status, const BoardFigures* stats = nullptr);
// The last phase with trimming on: "Trimming the log file ... ", the log replaced by its
// trimmed copy, "done.", then a line of what was kept and dropped; with TrimArchive set, what
// is dropped goes into the archive named for today first. Gives what the trim did; none, after
// "skipped.", when the log holds no recent session and stays whole.
std::optional<TrimPlan> TrimLogPhase(TrimCopy& trim, const PathResolver& paths,
                                     const Settings& settings, Console& console,
                                     const CalendarDate& today, Text* archive = nullptr);

}  // namespace kavlor
