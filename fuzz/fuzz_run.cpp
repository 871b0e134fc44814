// Runs Kavlor once per input, from arbitrary INI bytes and log bytes to both bulletins and the
// trimmed log, in a directory of its own.
//
// An input is the INI file, then "@@LOG@@" and the log, then "@@NEWUSER@@" and what the
// new-user bulletin held before the run; each part after the INI file is optional. Inputs
// whose INI file names a path outside the working directory are skipped, so that fuzzing
// never reads or writes anywhere else. The run changes into its directory while it works:
// give libFuzzer an absolute -artifact_prefix.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "bulletin/caller_bulletin.h"
#include "bulletin/new_user_bulletin.h"
#include "bulletin/stats_bulletin.h"
#include "config/ini_store.h"
#include "config/setting_table.h"
#include "config/settings.h"
#include "console/console_screen.h"
#include "console/status_line.h"
#include "files/clock.h"
#include "files/dos_path.h"
#include "fuzz_check.h"
#include "log/board_stats.h"
#include "log/caller_lists.h"
#include "log/log_scanner.h"
#include "maint/log_trim.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/shown_text.h"

namespace {

namespace fs = std::filesystem;
using kavlor::fuzz::Broken;
using kavlor::fuzz::Expect;

constexpr std::string_view kLogMark = "@@LOG@@";
constexpr std::string_view kNewUserMark = "@@NEWUSER@@";
constexpr std::string_view kIniName = "KAVLOR.INI";
constexpr std::string_view kDefaultLogName = "ACTIVITY.LOG";
// A day a week after the first sessions of the seed logs, so the default DaysToKeep trims.
constexpr kavlor::CalendarDate kToday = {12, 29, 2026};

// The parts of one input.
struct Input {
  std::string ini;
  std::optional<std::string> log;
  std::optional<std::string> new_user;
};

Input Split(std::string_view bytes) {
  Input input;
  std::size_t log_mark = bytes.find(kLogMark);
  input.ini = bytes.substr(0, log_mark);
  if (log_mark == std::string_view::npos) return input;
  std::string_view rest = bytes.substr(log_mark + kLogMark.size());
  std::size_t new_user_mark = rest.find(kNewUserMark);
  input.log = rest.substr(0, new_user_mark);
  if (new_user_mark != std::string_view::npos)
    input.new_user = rest.substr(new_user_mark + kNewUserMark.size());
  return input;
}

// The name in the working directory that a path setting gives, "" for an empty setting, or
// no value when the path could lead out of the directory.
std::optional<std::string> NameHere(std::string_view path) {
  if (path.empty()) return std::string();
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (path.size() >= 2 && letter && path[1] == ':') path.remove_prefix(2);
  if (path.empty() || path == "." || path == ".." ||
      path.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

// The path settings of the INI file, read the way Kavlor reads them.
struct Names {
  std::string log;
  std::string output;
  std::string new_user;
  std::string stats;                // the statistics bulletin, "" when off
  std::string stats_html;           // its web page
  std::vector<std::string> others;  // every other file a path setting names
};

std::optional<Names> NamesOf(const std::string& ini) {
  kavlor::MemorySource source(ini);
  kavlor::IniStore store;
  kavlor::LoadIniLines(store, source);
  std::optional<std::string> log = NameHere(kavlor::IniValue(store, "PCH_Bulletin", "LogFile", ""));
  std::optional<std::string> output =
      NameHere(kavlor::IniValue(store, "PCH_Bulletin", "OutputFile", ""));
  std::optional<std::string> new_user =
      NameHere(kavlor::IniValue(store, "NU_Bulletin", "NewUserBulletinFile", ""));
  std::optional<std::string> stats =
      NameHere(kavlor::IniValue(store, "Stats_Bulletin", "StatsFile", ""));
  std::optional<std::string> stats_html =
      NameHere(kavlor::IniValue(store, "Stats_Bulletin", "HtmlFile", ""));
  if (!log || !output || !new_user || !stats || !stats_html) return std::nullopt;
  Names names{*log, *output, *new_user, *stats, *stats_html, {}};
  // Every path setting stays in the working directory, so that no input makes the run write
  // elsewhere; a date pattern in a name is left out, as the file it gives depends on the day.
  for (const kavlor::SettingRow& row : kavlor::SettingTable()) {
    if (row.kind != kavlor::SettingKind::kPath && row.kind != kavlor::SettingKind::kLogPath) {
      continue;
    }
    std::string value = kavlor::IniValue(store, row.section, row.key, row.fallback);
    std::optional<std::string> name = NameHere(value);
    if (!name || name->find('%') != std::string::npos) return std::nullopt;
    if (!name->empty()) names.others.push_back(*name);
  }
  return names;
}

// The directory of this process, made at the first input and removed at exit.
std::string g_directory;

void RemoveDirectory() {
  std::error_code ignored;
  if (!g_directory.empty()) fs::remove_all(g_directory, ignored);
}

const std::string& Directory() {
  if (g_directory.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kavlor-fuzz-run.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Broken("cannot make the working directory");
    g_directory = pattern;
    std::atexit(RemoveDirectory);
  }
  return g_directory;
}

// Works in the process's directory while alive, so that the fuzzer's own files stay where
// it expects them between inputs.
class InDirectory {
 public:
  InDirectory() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || ::chdir(Directory().c_str()) != 0)
      Broken("cannot enter the working directory");
  }
  ~InDirectory() {
    if (::fchdir(previous_) != 0) Broken("cannot leave the working directory");
    ::close(previous_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  int previous_;
};

void ClearDirectory() {
  std::error_code error;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", error))
    entries.push_back(entry.path());
  for (const fs::path& entry : entries) fs::remove_all(entry, error);
}

std::vector<std::string> EntryNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void WriteHere(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of the file that Kavlor finds under name, letter case aside; none when absent.
std::optional<std::string> ReadHere(const std::string& name) {
  std::string found = kavlor::PickDirectoryEntry(name, EntryNames());
  if (found.empty()) return std::nullopt;
  std::ifstream in(found, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameFile(const std::string& a, const std::string& b) {
  return kavlor::SameNameIgnoringCase(a, b);
}

// True when no two of the names are one file.
bool AllDifferent(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (SameFile(names[i], names[j])) return false;
    }
  }
  return true;
}

struct QuietSpinner : kavlor::Spinner {
  void Spin() override {}
};

bool HoldsCr(const kavlor::SessionRecord& entry) {
  for (std::string_view field :
       {entry.Name.view(), entry.Date.view(), entry.OnTime.view(), entry.OffTime.view(),
        entry.Speed.view(), entry.Graphics.view(), entry.Node.view()}) {
    if (field.find('\r') != std::string_view::npos) return true;
  }
  return false;
}

std::size_t LineEnds(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", at + 2))
    ++count;
  return count;
}

// What Kavlor writes for these INI and log bytes, made in memory by the same parts.
struct Expected {
  kavlor::Settings settings;
  kavlor::CallerLists lists;
  std::string caller_bulletin;
  std::string new_user_bulletin;
  std::string stats_bulletin;  // written whether or not StatsFile is set
  std::string trimmed_log;
};

// A tap that wants every line and takes no blocks, so that the scan reads line by line.
class LineByLineTap : public kavlor::ScanTap {
 public:
  void BeginScan(kavlor::LineReader&) override {}
  void OnLine(std::string_view, kavlor::LineReader&) override {}
  void EndScan(kavlor::LineReader&) override {}
};

Expected Model(const std::string& ini, const std::string& log) {
  Expected e;
  kavlor::MemorySource ini_source(ini);
  kavlor::IniStore store;
  kavlor::LoadIniLines(store, ini_source);
  QuietSpinner spinner;
  e.settings =
      kavlor::ReadSettings(store, {}, kIniName, spinner, [](std::string_view) { return true; });
  e.lists = kavlor::MakeCallerLists(e.settings);
  kavlor::MemorySource log_source(log);
  kavlor::LineReader log_reader(log_source);
  // Line by line, so that the run's scan in blocks is checked against the plain one.
  kavlor::BoardStats stats(kToday);
  kavlor::LogScanner scanner(e.settings, e.lists, &stats);
  LineByLineTap line_by_line;
  kavlor::ScanLines(log_reader, scanner, spinner, &line_by_line);

  kavlor::MemorySink caller;
  kavlor::WriteCallerBulletin(caller, e.settings, e.lists.CallerList, spinner);
  e.caller_bulletin = caller.bytes();
  kavlor::MemorySink new_user;
  kavlor::WriteNewUserBulletin(new_user, e.settings, e.lists.NewUserList, spinner);
  e.new_user_bulletin = new_user.bytes();
  kavlor::MemorySink board;
  kavlor::WriteStatsBulletin(board, e.settings, stats.Figures(), spinner);
  e.stats_bulletin = board.bytes();
  kavlor::TrimCopy trim({}, e.settings, kToday);
  kavlor::MemorySource whole_log(log);
  kavlor::MemorySink trimmed;
  trim.TakeIn(whole_log, log.size(), trimmed, true);
  // A log without a recent session stays whole: the trim would keep nothing.
  e.trimmed_log = trim.copying() ? trimmed.bytes() : log;
  return e;
}

// Checks that each bulletin has a row per list entry and its fixed lines, where no text of
// the INI file or the log brings a line end of its own.
void CheckRows(const Expected& e) {
  const kavlor::Settings& s = e.settings;
  for (const std::string* text :
       {&s.FirstLine, &s.LastLine, &s.TitleText, &s.WelcomeText, &s.EndText}) {
    if (text->find('\r') != std::string::npos) return;
  }
  for (const auto* list : {&e.lists.CallerList, &e.lists.NewUserList}) {
    for (const kavlor::SessionRecord& entry : *list) {
      if (HoldsCr(entry)) return;
    }
  }
  Expect(e.lists.CallerList.size() == static_cast<std::size_t>(s.NumCallers),
         "the caller list has the wrong size");
  Expect(LineEnds(e.caller_bulletin) == e.lists.CallerList.size() + 6,
         "the caller bulletin does not have a row per caller");
  std::size_t named = 0;
  while (named < e.lists.NewUserList.size() &&
         !kavlor::TrimBlanks(e.lists.NewUserList[named].Name.view()).empty()) {
    ++named;
  }
  Expect(LineEnds(e.new_user_bulletin) == named + 11,
         "the new-user bulletin does not have a row per new user");
  if (s.StatsFirstLine.find('\r') == std::string::npos &&
      s.StatsLastLine.find('\r') == std::string::npos &&
      s.StatsTitleText.find('\r') == std::string::npos) {
    Expect(LineEnds(e.stats_bulletin) == 23, "the statistics bulletin is not one screen");
  }
}

// Checks that no byte of the log acts on a caller's screen: where no text of the INI file holds
// a control byte, the bulletins hold none but their line ends.
void CheckNoControlBytes(const Expected& e) {
  const kavlor::Settings& s = e.settings;
  for (const std::string* text :
       {&s.FirstLine, &s.LastLine, &s.TitleText, &s.WelcomeText, &s.EndText, &s.CheckMarkSymbol}) {
    for (char c : *text) {
      if (kavlor::IsControlByte(c)) return;
    }
  }
  for (const std::string* text : {&s.StatsFirstLine, &s.StatsLastLine, &s.StatsTitleText}) {
    for (char c : *text) {
      if (kavlor::IsControlByte(c)) return;
    }
  }
  for (const std::string* bulletin :
       {&e.caller_bulletin, &e.new_user_bulletin, &e.stats_bulletin}) {
    for (char c : *bulletin) {
      Expect(!kavlor::IsControlByte(c) || c == '\r' || c == '\n',
             "a control byte of the log reached a bulletin");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input = Split({reinterpret_cast<const char*>(data), size});
  std::optional<Names> names = NamesOf(input.ini);
  if (!names) return -1;
  const std::string log_name = names->log.empty() ? std::string(kDefaultLogName) : names->log;

  InDirectory here;
  ClearDirectory();
  if (input.log) WriteHere(log_name, *input.log);
  if (input.new_user && !names->new_user.empty()) WriteHere(names->new_user, *input.new_user);
  WriteHere(std::string(kIniName), input.ini);
  const std::optional<std::string> log_before = ReadHere(log_name);
  const std::optional<std::string> new_user_before =
      names->new_user.empty() ? std::nullopt : ReadHere(names->new_user);

  kavlor::ScreenConsole console;
  bool completed = false;
  try {
    kavlor::Run(kIniName, console, kToday);
    completed = true;
  } catch (const kavlor::RunEnded& end) {
    Expect(end.status() == kavlor::ExitStatus::kErrorExit ||
               end.status() == kavlor::ExitStatus::kFailure,
           "a run ended with an unexpected status");
    Expect(!end.message().empty(), "a run ended without a message");
    kavlor::ScreenConsole report;
    Expect(kavlor::ReportRunEnd(end, report, false) == end.status(),
           "the report changed the exit status");
    Expect(report.KeyWaits() == 0, "the report waited for a key with nobody there");
    // Only the trimming phase may touch the log, and it leaves the log whole when it fails.
    bool reached_trim = false;
    for (const std::string& row : console.Transcript()) {
      reached_trim = reached_trim || row.starts_with("Trimming the log file");
    }
    std::vector<std::string> files = {std::string(kIniName), log_name, names->output};
    if (!names->new_user.empty()) files.push_back(names->new_user);
    if (!reached_trim && AllDifferent(files)) {
      Expect(ReadHere(log_name) == log_before, "a failed run changed the log");
    }
  }

  // Kavlor makes no file but those its settings name and the run lock's file beside the log;
  // the trim's copy goes with the run.
  const std::string known[] = {std::string(kIniName), log_name,     names->output,
                               names->new_user,       names->stats, names->stats_html};
  for (const std::string& entry : EntryNames()) {
    bool named = entry.starts_with(".") && entry.ends_with(".kavlor-lock");
    for (const std::string& name : known) named = named || SameFile(entry, name);
    for (const std::string& name : names->others) named = named || SameFile(entry, name);
    Expect(named, "a run left a temporary file behind");
  }
  if (!completed) return 0;

  // Past this point the run succeeded, so the same settings read in memory succeed too.
  Expect(log_before.has_value(), "a run completed without a log");
  Expected e = Model(input.ini, *log_before);
  CheckRows(e);
  CheckNoControlBytes(e);

  const kavlor::Settings& s = e.settings;
  const bool new_user_on = s.CreateNewUserBulletin;
  std::vector<std::string> used = {std::string(kIniName), log_name, names->output};
  if (new_user_on) used.push_back(names->new_user);
  // One file under two settings: what it holds at the end depends on the order of phases.
  if (!AllDifferent(used)) return 0;

  Expect(ReadHere(names->output) == e.caller_bulletin,
         "the caller bulletin on disk differs from its bytes");
  if (new_user_on) {
    bool due = !new_user_before || new_user_before->empty() ||
               e.lists.CallerList[0].NewUser != kavlor::kFalse;
    Expect(
        ReadHere(names->new_user) == (due ? std::optional(e.new_user_bulletin) : new_user_before),
        due ? "the new-user bulletin on disk differs from its bytes"
            : "a new-user bulletin that was not due changed");
  }
  if (!s.StatsFile.empty()) {
    used.push_back(names->stats);
    if (AllDifferent(used)) {
      Expect(ReadHere(names->stats) == e.stats_bulletin,
             "the statistics bulletin on disk differs from its bytes");
    }
  }
  if (s.TrimLog) {
    Expect(ReadHere(log_name) == e.trimmed_log,
           "the trimmed log differs from the recent part of the log");
  } else {
    Expect(ReadHere(log_name) == log_before, "a run without trimming changed the log");
  }
  return 0;
}
