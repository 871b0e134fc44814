#include "app/run.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/banner.h"
#include "app/process.h"
#include "app/publish.h"
#include "app/run_record.h"
#include "app/run_state.h"
#include "bulletin/caller_bulletin.h"
#include "bulletin/caller_table.h"
#include "bulletin/new_user_bulletin.h"
#include "bulletin/stats_bulletin.h"
#include "config/drives.h"
#include "config/ini_check.h"
#include "config/ini_store.h"
#include "config/setting_table.h"
#include "files/atomic_replace.h"
#include "files/dos_path.h"
#include "files/files.h"
#include "files/host_files.h"
#include "files/path_resolver.h"
#include "files/run_lock.h"
#include "log/scan_finding.h"
#include "maint/log_replace.h"
#include "maint/trim_archive.h"
#include "text/line_reader.h"

namespace kavlor {

namespace {

constexpr std::string_view kDefaultIniPath = "KAVLOR.INI";

// The example board's INI file where the package or the Windows zip puts it beside the
// program, or "" where neither holds it.
std::string InstalledExampleIni() {
  std::string program = ProgramDirectory();
  if (program.empty()) return {};
  for (std::string_view examples : {std::string_view(KAVLOR_EXAMPLES_FROM_PROGRAM), {"examples"}}) {
    std::filesystem::path ini = std::filesystem::path(program) / examples / "KAVLOR.INI";
    std::string shown = ini.lexically_normal().string();
    if (Exists(shown)) return shown;
  }
  return {};
}

void FindIniFile(RunState& run, std::string_view command_tail) {
  // An INI path with a drive letter is found through the environment's drives.
  run.paths = PathResolver{ParseDriveList(EnvironmentDrives()), {}};
  run.IniPath = IniPathFor(command_tail);
  // The file as typed comes before any other spelling, so that a KAV.INI someone else put
  // beside the sysop's kav.ini does not win the lookup without regard to case.
  std::string_view typed = TrimLeft(command_tail);
  if (typed != run.IniPath && !TrimBlanks(typed).empty() &&
      PathFault(typed, PathUse::kProbe).empty()) {
    // The lookup itself, so that its rules for shared directories hold for the typed form too;
    // where it fails, the lookup of the form shown reports why.
    try {
      std::string host = Resolve(run.paths, typed, PathUse::kProbe, {});
      if (host == HostPathAsGiven(run.paths, SplitDosPath(typed)) && Exists(host)) {
        run.paths.pinned[run.IniPath] = std::move(host);
      }
    } catch (const RunEnded&) {
    }
  }
  RequireFileIfPresent(run.paths, run.IniPath, "Initialization file ");
  if (!FileHasContent(run.paths, run.IniPath)) {
    Text message =
        "Error: Initialization file " + ShownPath(run.paths, run.IniPath) + " does not exist.";
    // A sysop who runs Kavlor without an INI file for the first time needs one to start from.
    if (TrimBlanks(command_tail).empty()) {
      std::string example = InstalledExampleIni();
      if (!example.empty()) message += "\nThe example board's INI file to start from: " + example;
    }
    throw RunEnded::ErrorExit(message);
  }
}

// The host directory a name stands for, as a message shows it: absolute where it can be.
std::string ShownDirectory(const std::string& host) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(host, error);
  if (error) return host;
  std::string shown = absolute.lexically_normal().generic_string();
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

// A path setting without a drive or a directory is looked up from the current directory; run
// from another directory than the INI file's, it reads and writes the files found there.
std::optional<Finding> RelativePathsFinding(const RunState& run) {
  std::vector<Text> relative;
  for (const SettingRow& row : SettingTable()) {
    if (row.kind != SettingKind::kPath && row.kind != SettingKind::kLogPath) continue;
    Text value = IniValue(run.ini, row.section, row.key, row.fallback);
    if (value.empty() || !PathFault(value, PathUse::kProbe).empty()) continue;
    DosPath path = SplitDosPath(value);
    if (path.absolute || (path.drive != 0 && !DriveRoot(run.paths, path.drive).empty())) continue;
    relative.push_back(Text(row.key) + "=" + value);
  }
  if (relative.empty()) return std::nullopt;
  std::string ini_directory = ParentOf(ResolveQuietly(run.paths, run.IniPath));
  if (ini_directory == "." || SameDirectory(ini_directory, ".")) return std::nullopt;
  Text what = relative.size() == 1 ? relative.front() + " is"
                                   : relative.front() +
                                         " and the other paths without a "
                                         "directory are";
  return Finding{what + " looked up in the current directory " + ShownDirectory(".") +
                 ", not in the INI file's directory " + ShownDirectory(ini_directory) +
                 "; run Kavlor from there, or give the paths their directory."};
}

void LoadIni(RunState& run) {
  ScopedWhere where("loading " + run.IniPath);
  run.status.BeginStatus({});
  run.ini.WantedSections = SettingsSections();
  run.ini.WantedKeys = SettingsKeys();
  run.ini.WholeSections = {Text(kDrivesSection)};
  IniCheck check;
  LoadIniFile(run.ini, run.paths, run.IniPath, run.status, &check);
  if (std::optional<Finding> mixed = CharsetFinding(run.ini, run.IniPath)) {
    run.findings.push_back(std::move(*mixed));
  }
  for (Finding& finding : check.TakeFindings()) run.findings.push_back(std::move(finding));
  // Every path of the settings is looked up through the drives, the log's presence first.
  run.paths.drives = ReadDrives(run.ini, EnvironmentDrives(), HomeDirectory(), &run.findings);
  if (std::optional<Finding> relative = RelativePathsFinding(run)) {
    run.findings.push_back(std::move(*relative));
  }
  // The settings status text starts here and covers the spinner character.
  run.console.MoveToColumn(run.status.StatusColumn());
}

void ReadSettingsPhase(RunState& run) {
  run.status.BeginStatus({"Reading ", run.IniPath, " file ... "});
  run.settings = ReadSettings(run.ini, run.paths, run.IniPath, run.status, &run.findings);
  run.status.EndStatus();
}

// A bulletin is written over whole; were it the log or the INI file, the run would replace
// the sysop's log (or its own settings) by a bulletin, so it stops before it writes anything.
void CheckBulletinsStandApart(const RunState& run) {
  const Settings& s = run.settings;
  auto check = [&](const Text& key, const Text& bulletin) {
    auto clash = [&](const Text& path, const Text& shown) {
      if (!SameFile(run.paths, bulletin, path)) return;
      Text text = key + "=" + bulletin + " is the same file as " + shown;
      throw RunEnded::Failure(text + "; nothing was written", {});
    };
    clash(s.LogFile, "LogFile=" + s.LogFile);
    clash(run.IniPath, "the INI file " + run.IniPath);
  };
  check("OutputFile", s.OutputFile);
  if (s.CreateNewUserBulletin) check("NewUserBulletinFile", s.NewUserBulletinFile);
  if (!s.HtmlFile.empty()) check("HtmlFile", s.HtmlFile);
  if (!s.JsonFile.empty()) check("JsonFile", s.JsonFile);
  if (s.CreateNewUserBulletin && !s.NewUserHtmlFile.empty()) {
    check("NU_Bulletin HtmlFile", s.NewUserHtmlFile);
  }
  if (!s.StatsFile.empty()) {
    check("StatsFile", s.StatsFile);
    if (!s.StatsHtmlFile.empty()) check("Stats_Bulletin HtmlFile", s.StatsHtmlFile);
  }
}

// Ends a wait for another program as soon as a signal asks the run to end.
void EndWaitOnInterrupt() {
  if (InterruptRequested()) EndInterrupted();
}

// Two runs over one log would each trim it and lose or double what a node appends, so a run
// waits for the other to end, and stops before it writes anything when it does not.
LockState TakeRunLock(RunLock& lock, const PathResolver& paths, const Settings& settings,
                      StatusLine& status) {
  bool waited = false;
  LockState state =
      lock.Take(FollowLinks(HostPath(paths, settings.LogFile, PathUse::kOpen)), LongestWait(), [&] {
        status.BeginStatus({"Waiting for the run lock of ", settings.LogFile, " ... "});
        // The sysop sees at once what the run waits for.
        status.console().Flush();
        waited = true;
      });
  if (state.kind == LockState::Kind::kHeldByRun) {
    throw RunEnded::Failure(
        "Another Kavlor run is working on " + settings.LogFile + "; nothing was written", {});
  }
  if (state.kind == LockState::Kind::kHeldByOther) {
    throw RunEnded::Failure("The run lock of " + settings.LogFile + " (" + state.lock_path +
                                ") is held by " + LockHolderText(state) + "; nothing was written",
                            {});
  }
  if (waited) status.EndStatus();
  return state;
}

// A run that ended while it switched the trimmed log in may have left lines of the old log
// under a recovery name; they go back into the log before the run does anything else.
void FinishSwitch(RunState& run) {
  const Text& log = run.settings.LogFile;
  if (!PathFault(log, PathUse::kOpen).empty()) return;
  if (FinishInterruptedSwitch(run.paths, log)) {
    run.findings.push_back(
        Finding{"Lines that an interrupted trim had not yet put into " + log + " were put back"});
  }
}

// Temporary files that killed runs left beside the bulletins and the log; run only under the
// run lock, which keeps every other run of this log away, so none of them is in use.
void RemoveStaleFiles(const PathResolver& paths, const Settings& settings) {
  auto remove_beside = [&paths](const Text& path) {
    // A name that is no valid file name has no temporary files; its own phase reports it.
    if (!PathFault(path, PathUse::kOpen).empty()) return;
    RemoveLeftovers(FollowLinks(HostPath(paths, path, PathUse::kOpen)));
  };
  remove_beside(settings.LogFile);
  remove_beside(settings.OutputFile);
  if (!settings.HtmlFile.empty()) remove_beside(settings.HtmlFile);
  if (!settings.JsonFile.empty()) remove_beside(settings.JsonFile);
  if (settings.CreateNewUserBulletin) {
    remove_beside(settings.NewUserBulletinFile);
    if (!settings.NewUserHtmlFile.empty()) remove_beside(settings.NewUserHtmlFile);
  }
  if (!settings.StatsFile.empty()) {
    remove_beside(settings.StatsFile);
    if (!settings.StatsHtmlFile.empty()) remove_beside(settings.StatsHtmlFile);
  }
}

// One bulletin phase: its status line, the file replaced whole by what write puts into it;
// false when another program holds the old bulletin, which then stays.
template <typename Writer>
bool BulletinPhase(const PathResolver& paths, StatusLine& status, std::string_view title,
                   const Text& path, Writer write) {
  status.BeginStatus({"Creating ", title, " (", path, ") ... "});
  ScopedWhere where("writing " + path);
  ReplacementFile file = ReplacementFile::Begin(paths, path);
  write(file);
  if (!file.TryCommit()) {
    status.EndStatus("in use.");
    return false;
  }
  status.EndStatus();
  return true;
}

// The failure of a bulletin that another program held open past the wait.
RunEnded BulletinInUse(const Text& path) {
  return RunEnded::Failure(path + " is in use by another program; the old bulletin stays", {});
}

}  // namespace

void ReadBoard(RunState& run, std::string_view command_tail) {
  ShowBanner(run.console);
  FindIniFile(run, command_tail);
  LoadIni(run);
  ReadSettingsPhase(run);
  CheckBulletinsStandApart(run);
}

// Writes one line per finding, after the phase lines or the message of an early end.
void ReportFindings(const Findings& findings, Console& console) {
  if (findings.empty()) return;
  console.SelectStream(ConsoleStream::kAlerts);
  for (const Finding& finding : findings) {
    console.Write("Warning: " + finding.text);
    console.LineEnd();
  }
  console.Flush();
  console.SelectStream(ConsoleStream::kProgress);
}

CallerLists ScanPhase(const PathResolver& paths, const Settings& settings, StatusLine& status,
                      ScanTap* tap, Findings* findings, ScanCounts* counts, BoardStats* stats) {
  ScopedWhere where("reading the log " + settings.LogFile);
  status.BeginStatus({"Reading from ", settings.LogFile, " ... "});
  CallerLists lists = MakeCallerLists(settings);
  {
    InputFile log = InputFile::Open(paths, settings.LogFile);
    LineReader reader(log);
    LogScanner scanner(settings, lists, stats);
    ScanLines(reader, scanner, status, tap);
    if (findings != nullptr) {
      std::optional<Finding> none =
          NoSessionFinding(settings.LogFile, scanner.counts(), reader.bare_lf_count());
      if (none) findings->push_back(std::move(*none));
      std::optional<Finding> shown = ShownNamesFinding(settings.LogFile, lists);
      if (shown) findings->push_back(std::move(*shown));
    }
    if (counts != nullptr) *counts = scanner.counts();
  }
  status.EndStatus();
  return lists;
}

bool CallerBulletinPhase(const PathResolver& paths, const Settings& settings,
                         const CallerLists& lists, StatusLine& status) {
  return BulletinPhase(
      paths, status, "'Previous Caller History'", settings.OutputFile,
      [&](ByteSink& file) { WriteCallerBulletin(file, settings, lists.CallerList, status); });
}

bool NewUserBulletinPhase(const PathResolver& paths, const Settings& settings,
                          const CallerLists& lists, StatusLine& status) {
  return BulletinPhase(
      paths, status, "'New User' bulletin", settings.NewUserBulletinFile,
      [&](ByteSink& file) { WriteNewUserBulletin(file, settings, lists.NewUserList, status); });
}

bool StatsBulletinPhase(const PathResolver& paths, const Settings& settings,
                        const BoardFigures& figures, StatusLine& status) {
  return BulletinPhase(
      paths, status, "'Board Statistics'", settings.StatsFile,
      [&](ByteSink& file) { WriteStatsBulletin(file, settings, figures, status); });
}

// The web page of a bulletin just written, its lists as the table beside the art (a bulletin
// without one stands as an image); an empty title_text gives the page the bulletin's name.
void WebPagePhase(const PathResolver& paths, const Settings& settings, const Text& bulletin,
                  const Text& page, std::string_view title_text, std::string_view bulletin_name,
                  std::optional<HtmlTable> table, StatusLine& status) {
  status.BeginStatus({"Creating web page (", page, ") ... "});
  HtmlPageOptions options;
  options.generated = IsoDateTime(SystemRunTime());
  options.table = std::move(table);
  options.show_table = settings.HtmlShowTable;
  options.fragment = settings.HtmlFragment;
  PublishHtmlPage(paths, bulletin, page,
                  TrimBlanks(title_text).empty() ? bulletin_name : title_text, std::move(options));
  status.EndStatus();
}

void CallerDataPhase(const PathResolver& paths, const Settings& settings, const CallerLists& lists,
                     StatusLine& status, const BoardFigures* stats) {
  status.BeginStatus({"Creating caller data (", settings.JsonFile, ") ... "});
  PublishCallerJson(paths, lists, settings.TitleText, SystemRunTime(), settings.JsonFile, stats);
  status.EndStatus();
}

std::optional<TrimPlan> TrimLogPhase(TrimCopy& trim, const PathResolver& paths,
                                     const Settings& settings, Console& console,
                                     const CalendarDate& today, Text* archive) {
  console.Write("Trimming the log file ... ");
  console.Flush();
  TrimPlan plan;
  Text archive_name;
  if (!settings.TrimArchive.empty()) archive_name = ArchiveName(settings.TrimArchive, today);
  TrimOutcome outcome = ReplaceLog(trim, paths, settings.LogFile, [&](ByteSource& log) {
    plan = PlanTrim(trim, log, EndAtSwitch(trim, log));
    // On the disk before the switch, so that no dropped byte exists nowhere.
    if (!archive_name.empty()) ArchiveDropped(paths, archive_name, log, plan.dropped_bytes);
  });
  if (outcome == TrimOutcome::kKeptWhole) {
    console.Write("skipped.");
    console.LineEnd();
    return std::nullopt;
  }
  console.Write("done.");
  console.LineEnd();
  console.Write(TrimDoneText(plan, plan.dropped_bytes == 0 ? Text() : archive_name));
  if (archive != nullptr && plan.dropped_bytes > 0) *archive = archive_name;
  console.LineEnd();
  return plan;
}

std::string_view EnvironmentDrives() {
  const char* drives = std::getenv("KAVLOR_DRIVES");
  return drives == nullptr ? std::string_view() : std::string_view(drives);
}

std::string_view HomeDirectory() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string_view() : std::string_view(home);
}

Text LockHolderText(const LockState& state) {
  if (state.kind == LockState::Kind::kHeldByRun) return "another Kavlor run";
  return state.holder.empty() ? Text("a program that is no Kavlor run")
                              : state.holder + ", which is no Kavlor run";
}

Text IniPathFor(std::string_view command_tail) {
  if (TrimBlanks(command_tail).empty()) return Text(kDefaultIniPath);
  return UpperCase(TrimLeft(command_tail));
}

namespace {

// The number of callers the caller history bulletin lists.
std::uint64_t ListedCallers(const CallerLists& lists) {
  const SessionRecord blank = BlankSession();
  std::uint64_t listed = 0;
  for (const SessionRecord& entry : lists.CallerList) listed += entry == blank ? 0 : 1;
  return listed;
}

// Every phase of a run, from the banner to the trimming; what it did goes into record.
void RunPhases(RunState& run, std::string_view command_tail, const CalendarDate& today,
               RunRecord& record) {
  Console& console = run.console;
  ReadBoard(run, command_tail);
  RunLock lock;
  LockState locked = TakeRunLock(lock, run.paths, run.settings, run.status);
  bool lock_taken = locked.kind == LockState::Kind::kTaken;
  if (lock_taken) FinishSwitch(run);
  if (lock_taken) RemoveStaleFiles(run.paths, run.settings);
  std::optional<TrimCopy> trim;
  // Without the lock another run could trim the log at the same time, so the bulletins are
  // written and the log is left whole.
  if (run.settings.TrimLog && lock_taken) trim.emplace(run.paths, run.settings, today);
  std::optional<BoardStats> stats;
  if (!run.settings.StatsFile.empty()) stats.emplace(today);
  ScanCounts counts;
  run.lists = ScanPhase(run.paths, run.settings, run.status, trim ? &*trim : nullptr, &run.findings,
                        &counts, stats ? &*stats : nullptr);
  record.sessions = counts.sessions;
  record.listed = ListedCallers(run.lists);
  const Settings& s = run.settings;
  // What failed without stopping the later phases, reported once they have run.
  std::vector<RunEnded> late;
  if (CallerBulletinPhase(run.paths, s, run.lists, run.status)) {
    record.written.push_back(s.OutputFile);
  } else {
    late.push_back(BulletinInUse(s.OutputFile));
  }
  if (!s.HtmlFile.empty()) {
    WebPagePhase(run.paths, s, s.OutputFile, s.HtmlFile, s.TitleText, "Previous Caller History",
                 CallerTable(run.lists.CallerList), run.status);
    record.written.push_back(s.HtmlFile);
  }
  bool new_users_written = NewUserBulletinDue(run.paths, s, run.lists);
  if (new_users_written) {
    if (NewUserBulletinPhase(run.paths, s, run.lists, run.status)) {
      record.written.push_back(s.NewUserBulletinFile);
    } else {
      late.push_back(BulletinInUse(s.NewUserBulletinFile));
    }
  }
  // The new users' page follows its bulletin, and is made from the bulletin that stands when
  // the page is missing.
  if (s.CreateNewUserBulletin && !s.NewUserHtmlFile.empty() &&
      (new_users_written || !FileHasContent(run.paths, s.NewUserHtmlFile))) {
    WebPagePhase(run.paths, s, s.NewUserBulletinFile, s.NewUserHtmlFile, s.WelcomeText, "New Users",
                 NewUserTable(run.lists.NewUserList), run.status);
    record.written.push_back(s.NewUserHtmlFile);
  }
  std::optional<BoardFigures> figures;
  if (stats) {
    figures = stats->Figures();
    for (Finding& finding : StatsFindings(*figures)) run.findings.push_back(std::move(finding));
    if (StatsBulletinPhase(run.paths, s, *figures, run.status)) {
      record.written.push_back(s.StatsFile);
    } else {
      late.push_back(BulletinInUse(s.StatsFile));
    }
    if (!s.StatsHtmlFile.empty()) {
      WebPagePhase(run.paths, s, s.StatsFile, s.StatsHtmlFile, s.StatsTitleText, "Board Statistics",
                   std::nullopt, run.status);
      record.written.push_back(s.StatsHtmlFile);
    }
  }
  if (!s.JsonFile.empty()) {
    CallerDataPhase(run.paths, s, run.lists, run.status, figures ? &*figures : nullptr);
    record.written.push_back(s.JsonFile);
  }
  if (trim) {
    std::optional<TrimPlan> plan =
        TrimLogPhase(*trim, run.paths, run.settings, console, today, &record.archive);
    if (plan) {
      record.trimmed = true;
      record.kept_lines = plan->kept_lines;
      record.dropped_lines = plan->dropped_lines;
    } else {
      run.findings.push_back(KeptWholeFinding(run.settings));
    }
  }
  if (run.settings.TrimLog && locked.kind == LockState::Kind::kNotTaken) {
    late.push_back(RunEnded::Failure("Log not trimmed: the run lock of " + s.LogFile + " (" +
                                         locked.lock_path + ") cannot be taken: " + locked.reason +
                                         "; nothing was dropped",
                                     {}));
  }
  if (late.empty()) return;
  // All but the last are written here; the last ends the run as any failure does.
  for (std::size_t i = 0; i + 1 < late.size(); ++i) {
    console.LineEnd();
    console.SelectStream(ConsoleStream::kAlerts);
    console.Write(late[i].message());
    console.SelectStream(ConsoleStream::kProgress);
  }
  throw late.back();
}

}  // namespace

namespace {

// Appends the run's line to the RunLog file (looked up through paths), when the settings name one;
// a file that cannot take it is told of by a finding in findings, when given.
void WriteRunRecord(const PathResolver& paths, const Settings& settings, RunRecord& record,
                    Findings* findings) {
  if (settings.RunLog.empty()) return;
  record.time = SystemRunTime();
  record.utc_offset_minutes = UtcOffsetMinutes();
  Text fault = AppendRunRecord(paths, settings.RunLog, RunRecordLine(record));
  if (!fault.empty() && findings != nullptr) {
    findings->push_back({"RunLog=" + settings.RunLog + " was not written: " + fault});
  }
}

}  // namespace

void Run(std::string_view command_tail, Console& console, const CalendarDate& today) {
  SetWaitCheck(EndWaitOnInterrupt);
  RunState run(console);
  RunRecord record;
  try {
    KeepingFindings(run, [&] { RunPhases(run, command_tail, today, record); });
  } catch (const RunEnded& end) {
    record.status = end.status();
    record.failure = end.where().empty() ? end.message() : end.message() + " while " + end.where();
    record.warnings = end.findings().size();
    WriteRunRecord(run.paths, run.settings, record, nullptr);
    throw;
  }
  record.warnings = run.findings.size();
  WriteRunRecord(run.paths, run.settings, record, &run.findings);
  ReportFindings(run.findings, console);
}

ExitStatus ReportRunEnd(const RunEnded& end, Console& console, bool person_present) {
  switch (end.status()) {
    case ExitStatus::kErrorExit: {
      for (int i = 0; i < end.leading_line_ends(); ++i) console.LineEnd();
      console.SelectStream(ConsoleStream::kAlerts);
      // A message of several lines has "\n" between them.
      std::string_view message = end.message();
      for (std::size_t at; (at = message.find('\n')) != std::string_view::npos;) {
        console.Write(message.substr(0, at));
        console.LineEnd();
        message.remove_prefix(at + 1);
      }
      console.Write(message);
      console.LineEnd();
      ReportFindings(end.findings(), console);
      console.Bell();
      break;
    }
    case ExitStatus::kHungUp:
    case ExitStatus::kInterrupted:
    case ExitStatus::kTerminated:
      console.LineEnd();
      console.SelectStream(ConsoleStream::kAlerts);
      console.Write("Interrupted: no file was left half written.");
      console.LineEnd();
      break;
    default:
      console.LineEnd();
      console.SelectStream(ConsoleStream::kAlerts);
      console.Write(end.where().empty() ? end.message() : end.message() + " while " + end.where());
      console.LineEnd();
      ReportFindings(end.findings(), console);
      if (person_present) {
        console.LineEnd();
        console.Write("Hit any key to return to system");
        console.WaitForKey();
        console.LineEnd();
      }
      break;
  }
  console.Flush();
  console.SelectStream(ConsoleStream::kProgress);
  return end.status();
}

}  // namespace kavlor
