#include "app/run.h"

#include <optional>

#include "app/banner.h"
#include "bulletin/caller_bulletin.h"
#include "bulletin/new_user_bulletin.h"
#include "config/ini_store.h"
#include "config/setting_table.h"
#include "files/atomic_replace.h"
#include "files/dos_path.h"
#include "files/files.h"
#include "files/host_files.h"
#include "files/run_lock.h"
#include "maint/log_replace.h"
#include "text/line_reader.h"

namespace kavlor {

namespace {

constexpr std::string_view kDefaultIniPath = "KAVLOR.INI";

// The run-wide values and records, each written only in its own phase.
struct RunState {
  explicit RunState(Console& c) : console(c), status(c) {}
  Console& console;
  StatusLine status;
  Text IniPath;
  IniStore ini;
  Settings settings;
  CallerLists lists;
};

constexpr std::string_view kUsage[] = {
    "Usage: kavlor [INI-FILE]",
    "Reads the BBS activity log that INI-FILE (default KAVLOR.INI) names, writes the",
    "'Previous Caller History' bulletin and, when switched on, the 'New User' bulletin,",
    "and trims the log when TrimLog says yes.",
    "Exit status: 0 done, 1 a required setting or file is missing, 2 a file or number",
    "failed, 130 interrupted.",
};

// Answers the options that Linux users type first; true when the tail was one of them.
bool AnswerInfoOption(std::string_view command_tail, Console& console) {
  std::string_view option = TrimBlanks(command_tail);
  if (option == "--version") {
    console.Write("kavlor " + Text(VersionText));
    console.LineEnd();
    return true;
  }
  if (option == "--help" || option == "-h") {
    for (std::string_view line : kUsage) {
      console.Write(line);
      console.LineEnd();
    }
    return true;
  }
  return false;
}

void FindIniFile(RunState& run, std::string_view command_tail) {
  run.IniPath = IniPathFor(command_tail);
  // The file as typed comes before any other spelling, so that a KAV.INI someone else put
  // beside the sysop's kav.ini does not win the lookup without regard to case.
  std::string_view typed = TrimLeft(command_tail);
  if (typed != run.IniPath && !TrimBlanks(typed).empty() &&
      PathFault(typed, PathUse::kProbe).empty()) {
    // The lookup itself, so that its rules for shared directories hold for the typed form too;
    // where it fails, the lookup of the form shown reports why.
    try {
      std::string host = Resolve(typed, PathUse::kProbe, {});
      if (host == JoinHostPath(SplitDosPath(typed)) && Exists(host)) {
        PinHostPath(run.IniPath, std::move(host));
      }
    } catch (const RunEnded&) {
    }
  }
  RequireFileIfPresent(run.IniPath, "Initialization file ");
  if (!FileHasContent(run.IniPath)) {
    throw RunEnded::ErrorExit("Error: Initialization file " + run.IniPath + " does not exist.");
  }
}

void LoadIni(RunState& run) {
  ScopedWhere where("loading " + run.IniPath);
  run.status.BeginStatus({});
  run.ini.WantedSections = SettingsSections();
  run.ini.WantedKeys = SettingsKeys();
  LoadIniFile(run.ini, run.IniPath, run.status);
  // The settings status text starts here and covers the spinner character.
  run.console.MoveToColumn(run.status.StatusColumn());
}

void ReadSettingsPhase(RunState& run) {
  run.status.BeginStatus({"Reading ", run.IniPath, " file ... "});
  run.settings = ReadSettings(run.ini, run.IniPath, run.status);
  run.status.EndStatus();
}

// A bulletin is written over whole; were it the log or the INI file, the run would replace
// the sysop's log (or its own settings) by a bulletin, so it stops before it writes anything.
void CheckBulletinsStandApart(const RunState& run) {
  const Settings& s = run.settings;
  auto check = [&](const Text& key, const Text& bulletin) {
    auto clash = [&](const Text& path, const Text& shown) {
      if (!SameFile(bulletin, path)) return;
      Text text = key + "=" + bulletin + " is the same file as " + shown;
      throw RunEnded::Failure(text + "; nothing was written", {});
    };
    clash(s.LogFile, "LogFile=" + s.LogFile);
    clash(run.IniPath, "the INI file " + run.IniPath);
  };
  check("OutputFile", s.OutputFile);
  if (s.CreateNewUserBulletin) check("NewUserBulletinFile", s.NewUserBulletinFile);
}

// Two runs over one log would each trim it and lose or double what a node appends, so a run
// waits for the other to end, and stops before it writes anything when it does not.
void TakeRunLock(RunLock& lock, const Settings& settings) {
  if (lock.Take(HostPath(settings.LogFile, PathUse::kOpen), LongestWait())) return;
  throw RunEnded::Failure(
      "Another Kavlor run is working on " + settings.LogFile + "; nothing was written", {});
}

// Temporary files that killed runs left beside the bulletins and the log; the run lock keeps
// every other run of this log away, so none of them is in use.
void RemoveStaleFiles(const Settings& settings) {
  auto remove_beside = [](const Text& path) {
    // A name that is no valid file name has no temporary files; its own phase reports it.
    if (!PathFault(path, PathUse::kOpen).empty()) return;
    RemoveLeftovers(FollowLinks(HostPath(path, PathUse::kOpen)));
  };
  remove_beside(settings.LogFile);
  remove_beside(settings.OutputFile);
  if (settings.CreateNewUserBulletin) remove_beside(settings.NewUserBulletinFile);
}

// One bulletin phase: its status line, the file replaced whole by what write puts into it.
template <typename Writer>
void BulletinPhase(StatusLine& status, std::string_view title, const Text& path, Writer write) {
  status.BeginStatus({"Creating ", title, " (", path, ") ... "});
  ScopedWhere where("writing " + path);
  ReplacementFile file = ReplacementFile::Begin(path);
  write(file);
  file.Commit();
  status.EndStatus();
}

}  // namespace

CallerLists ScanPhase(const Settings& settings, StatusLine& status, ScanTap* tap) {
  ScopedWhere where("reading the log " + settings.LogFile);
  status.BeginStatus({"Reading from ", settings.LogFile, " ... "});
  CallerLists lists = MakeCallerLists(settings);
  {
    InputFile log = InputFile::Open(settings.LogFile);
    LineReader reader(log);
    LogScanner scanner(settings, lists);
    ScanLines(reader, scanner, status, tap);
  }
  status.EndStatus();
  return lists;
}

void CallerBulletinPhase(const Settings& settings, const CallerLists& lists, StatusLine& status) {
  BulletinPhase(status, "'Previous Caller History'", settings.OutputFile, [&](ByteSink& file) {
    WriteCallerBulletin(file, settings, lists.CallerList, status);
  });
}

void NewUserBulletinPhase(const Settings& settings, const CallerLists& lists, StatusLine& status) {
  BulletinPhase(status, "'New User' bulletin", settings.NewUserBulletinFile, [&](ByteSink& file) {
    WriteNewUserBulletin(file, settings, lists.NewUserList, status);
  });
}

void TrimLogPhase(TrimCopy& trim, const Settings& settings, Console& console) {
  console.Write("Trimming the log file ... ");
  console.Flush();
  ReplaceLog(trim, settings.LogFile);
  console.Write("done.");
  console.LineEnd();
}

Text IniPathFor(std::string_view command_tail) {
  if (TrimBlanks(command_tail).empty()) return Text(kDefaultIniPath);
  return UpperCase(TrimLeft(command_tail));
}

void Run(std::string_view command_tail, Console& console, const CalendarDate& today) {
  if (AnswerInfoOption(command_tail, console)) return;
  RunState run(console);
  ShowBanner(console);
  FindIniFile(run, command_tail);
  LoadIni(run);
  ReadSettingsPhase(run);
  CheckBulletinsStandApart(run);
  RunLock lock;
  TakeRunLock(lock, run.settings);
  RemoveStaleFiles(run.settings);
  std::optional<TrimCopy> trim;
  if (run.settings.TrimLog) trim.emplace(run.settings, today);
  run.lists = ScanPhase(run.settings, run.status, trim ? &*trim : nullptr);
  CallerBulletinPhase(run.settings, run.lists, run.status);
  if (NewUserBulletinDue(run.settings, run.lists)) {
    NewUserBulletinPhase(run.settings, run.lists, run.status);
  }
  if (trim) TrimLogPhase(*trim, run.settings, console);
}

ExitStatus ReportRunEnd(const RunEnded& end, Console& console, bool person_present) {
  switch (end.status()) {
    case ExitStatus::kErrorExit:
      for (int i = 0; i < end.leading_line_ends(); ++i) console.LineEnd();
      console.Write(end.message());
      console.LineEnd();
      console.Bell();
      break;
    case ExitStatus::kInterrupted:
      console.LineEnd();
      console.Write("Interrupted: no file was left half written.");
      console.LineEnd();
      break;
    default:
      console.LineEnd();
      console.Write(end.where().empty() ? end.message() : end.message() + " while " + end.where());
      console.LineEnd();
      if (person_present) {
        console.LineEnd();
        console.Write("Hit any key to return to system");
        console.WaitForKey();
        console.LineEnd();
      }
      break;
  }
  console.Flush();
  return end.status();
}

}  // namespace kavlor
