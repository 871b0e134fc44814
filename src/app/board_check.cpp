#include "app/board_check.h"

#include <optional>
#include <vector>

#include "app/run.h"
#include "app/run_state.h"
#include "files/file_probe.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/host_files.h"
#include "files/run_lock.h"
#include "maint/log_trim.h"
#include "maint/trim_archive.h"
#include "maint/trim_plan.h"
#include "text/line_reader.h"

namespace kavlor {

namespace {

// Sees during a check whether the trim would keep a session, without copying anything.
class TrimProbe : public ScanTap {
 public:
  explicit TrimProbe(const TrimCopy& trim) : trim_(trim) {}
  void BeginScan(LineReader&) override {}
  void OnLine(std::string_view line, LineReader&) override {
    if (!keeps_a_session_ && trim_.StartsCopy(line)) keeps_a_session_ = true;
  }
  // Bytes after a Ctrl-Z are kept whole by the trim.
  void EndScan(LineReader& reader) override {
    if (reader.end_mark_offset()) keeps_a_session_ = true;
  }
  bool keeps_a_session() const { return keeps_a_session_; }

 private:
  const TrimCopy& trim_;
  bool keeps_a_session_ = false;
};

// What a trim today would do to the log as it stands, found by the trim's own steps, or why
// it would leave the log whole.
Text TrimPreview(TrimCopy& trim, const PathResolver& paths, const Settings& s) {
  ScopedWhere where("reading the log " + s.LogFile);
  InputFile log = InputFile::Open(paths, s.LogFile);
  std::uint64_t size = log.Size();
  TrimPlan plan = PreviewTrim(trim, log, size);
  if (trim.DropsBareLineFeed(log, size)) {
    return "A trim today would leave " + s.LogFile +
           " whole: the part it would drop has lines that end with LF only.";
  }
  bool held = false;
  if (CurrentFileSystem().HeldForWriting(log.handle(), held) == FsError::kNone && held) {
    return "A trim today would wait for the program that holds " + s.LogFile +
           " open for writing, and leave the log whole if it still held it.";
  }
  return TrimPreviewText(plan, s.LogFile, s.DaysToKeep);
}

// One file the run needs and what would stop the run from using it: "" when nothing would.
struct FileNeed {
  Text what;   // as the sysop wrote it: "OutputFile=PCH.BBS"
  Text fault;  // the failure message the run would give
};

// Every file the run will read or write, with what would stop it.
std::vector<FileNeed> FileNeeds(const PathResolver& paths, const Settings& s,
                                const CalendarDate& today) {
  std::vector<FileNeed> needs;
  needs.push_back({"LogFile=" + s.LogFile + " (read)", ReadFault(paths, s.LogFile)});
  auto written = [&](std::string_view key, const Text& path) {
    needs.push_back({Text(key) + "=" + path + " (written)", WriteFault(paths, path)});
  };
  written("OutputFile", s.OutputFile);
  if (!s.HtmlFile.empty()) written("HtmlFile", s.HtmlFile);
  if (!s.JsonFile.empty()) written("JsonFile", s.JsonFile);
  if (s.CreateNewUserBulletin) {
    written("NewUserBulletinFile", s.NewUserBulletinFile);
    if (!s.NewUserHtmlFile.empty()) written("NU_Bulletin HtmlFile", s.NewUserHtmlFile);
  }
  if (!s.StatsFile.empty()) {
    written("StatsFile", s.StatsFile);
    if (!s.StatsHtmlFile.empty()) written("Stats_Bulletin HtmlFile", s.StatsHtmlFile);
  }
  if (s.TrimLog) {
    needs.push_back({"LogFile=" + s.LogFile + " (trimmed)", WriteFault(paths, s.LogFile)});
    needs.push_back({"the directory of LogFile=" + s.LogFile + " (the trimmed copy is made there)",
                     NewFileFault(paths, s.LogFile)});
    if (!s.TrimArchive.empty()) {
      Text archive = ArchiveName(s.TrimArchive, today);
      needs.push_back({"TrimArchive=" + archive + " (written)", WriteFault(paths, archive)});
    }
  }
  // A run waits for whatever holds the lock and then stops; one that cannot take it at all
  // leaves the log untrimmed.
  if (PathFault(s.LogFile, PathUse::kOpen).empty()) {
    LockState lock = RunLock::Probe(FollowLinks(HostPath(paths, s.LogFile, PathUse::kOpen)));
    Text what = "the run lock of LogFile=" + s.LogFile + " (" + lock.lock_path + ")";
    if (lock.kind == LockState::Kind::kHeldByRun || lock.kind == LockState::Kind::kHeldByOther) {
      needs.push_back({what, "held by " + LockHolderText(lock)});
    } else if (lock.kind == LockState::Kind::kNotTaken && s.TrimLog) {
      needs.push_back({what, "cannot be taken: " + lock.reason + "; the log would not be trimmed"});
    }
  }
  return needs;
}

// Every phase of a check, up to the scan; the files are only looked at.
ExitStatus CheckPhases(RunState& run, std::string_view command_tail, const CalendarDate& today) {
  ReadBoard(run, command_tail);
  const Settings& s = run.settings;
  std::optional<TrimCopy> trim;
  std::optional<TrimProbe> probe;
  if (s.TrimLog) {
    trim.emplace(run.paths, s, today);
    probe.emplace(*trim);
  }
  run.lists = ScanPhase(run.paths, s, run.status, probe ? &*probe : nullptr, &run.findings);
  if (probe) {
    if (std::optional<Finding> empty = KeepsNothingFinding(probe->keeps_a_session(), s)) {
      run.findings.push_back(std::move(*empty));
    }
  }
  run.status.BeginStatus({"Checking the files the run needs ... "});
  std::vector<FileNeed> needs = FileNeeds(run.paths, s, today);
  run.status.EndStatus();
  if (trim) {
    run.console.Write(TrimPreview(*trim, run.paths, s));
    run.console.LineEnd();
  }
  int problems = 0;
  run.console.SelectStream(ConsoleStream::kAlerts);
  for (const FileNeed& need : needs) {
    if (need.fault.empty()) continue;
    run.console.Write("Problem: " + need.what + ": " + need.fault);
    run.console.LineEnd();
    ++problems;
  }
  run.console.SelectStream(ConsoleStream::kProgress);
  ReportFindings(run.findings, run.console);
  if (problems > 0) return ExitStatus::kFailure;
  if (!run.findings.empty()) return ExitStatus::kWarnings;
  run.console.Write("The board is ready: nothing stands in the way of a run.");
  run.console.LineEnd();
  return ExitStatus::kNormal;
}

}  // namespace

ExitStatus CheckBoard(std::string_view command_tail, Console& console, const CalendarDate& today) {
  RunState run(console);
  ExitStatus status = ExitStatus::kNormal;
  KeepingFindings(run, [&] { status = CheckPhases(run, command_tail, today); });
  return status;
}

}  // namespace kavlor
