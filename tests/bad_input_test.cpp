#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

namespace fs = std::filesystem;

// A sanitized build's runtime needs free descriptors of its own at the first virtual call of
// each type, so under a descriptor limit it stops the run before Kavlor's own open fails.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// True on a POSIX system: other users, resource limits and permission bits of directories.
#ifdef _WIN32
constexpr bool kPosixHost = false;
#else
constexpr bool kPosixHost = true;
#endif

const std::string kSeparatorLine = std::string(40, '*') + "\r\n";

// The date, as the BBS writes it in a "logged on" line (MM/DD/YY), of days_ago days back.
std::string LogDate(int days_ago) {
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days_ago) * 24 * 60 * 60;
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

// One caller session of the log, from its separator to its "logged off" line.
std::string Session(const std::string& name, const std::string& date,
                    const std::string& events = "") {
  return kSeparatorLine + name + " logged on at " + date + " 21:05 at 2400 baud on Node 1\r\n" +
         name + " selected ANSI graphics mode\r\n" + events + name + " logged off at 21:47\r\n";
}

// What a trim with DaysToKeep=7 keeps of kLog: the recent sessions, head line and all.
const std::string kRecentSessions = Session("NEW CALLER ONE", LogDate(1), "NEW USER\r\n") +
                                    Session("NEW CALLER TWO", LogDate(1), "NEW USER\r\n") +
                                    Session("NEW CALLER THREE", LogDate(0), "NEW USER\r\n") +
                                    Session("NEW CALLER FOUR", LogDate(0), "NEW USER\r\n");
const std::string kLog = Session("OLD CALLER", LogDate(30)) + kRecentSessions;

// An INI with the two required settings, followed by more.
std::string Ini(const std::string& log_file, const std::string& output_file,
                const std::string& more = "") {
  return "[PCH_Bulletin]\r\nLogFile=" + log_file + "\r\nOutputFile=" + output_file + "\r\n" + more;
}
const std::string kTrimOn = "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=7\r\n";
// The section that switches the new-user bulletin on, written to file.
std::string NewUserBulletin(const std::string& file) {
  return "[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\nNewUserBulletinFile=" + file + "\r\n";
}
const std::string kIni = Ini("ACTIVITY.LOG", "PCH.BBS");
const std::string kTrimIni = Ini("ACTIVITY.LOG", "PCH.BBS", kTrimOn);
const std::string kOldBulletin = "the bulletin of the run before\r\n";

// A file or, when its name ends in "/", a directory, with the bytes of a file.
struct Entry {
  std::string name;
  std::string bytes;
};

// The INI and the log beside each other, and whatever else a case needs there.
std::vector<Entry> Board(const std::string& ini, std::vector<Entry> more = {}) {
  std::vector<Entry> files = {{"KAVLOR.INI", ini}, {"ACTIVITY.LOG", kLog}};
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// Creates the entries under root, with the directories they stand in.
void MakeEntries(const fs::path& root, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.name.ends_with('/')) {
      fs::create_directories(root / e.name);
    } else {
      fs::create_directories((root / e.name).parent_path());
      WriteFileBytes(root / e.name, e.bytes);
    }
  }
}

// Size and a hash of a file's bytes, read in pieces so that huge files fit.
std::string Fingerprint(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::size_t hash = 0;
  std::uint64_t size = 0;
  std::vector<char> chunk(1 << 20);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    std::string_view piece(chunk.data(), static_cast<std::size_t>(in.gcount()));
    hash = hash * 31 + std::hash<std::string_view>{}(piece);
    size += piece.size();
  }
  return std::to_string(size) + ":" + std::to_string(hash);
}

// Everything under root by its relative name ("SUB/" for a directory), with the fingerprint
// of each file, so that a hidden temporary file or a changed byte cannot go unseen.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      tree[name + "/"] = "directory";
    } else {
      tree[name] = Fingerprint(entry.path());
    }
  }
  return tree;
}

// The names of a snapshot, without their fingerprints.
[[maybe_unused]] std::set<std::string> Names(const Tree& tree) {
  std::set<std::string> names;
  for (const auto& [name, print] : tree) names.insert(name);
  return names;
}

// Gives the owner back the access that a case took away, so the tree can be looked at.
void RestoreAccess(const fs::path& root) {
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(),
                    entry.is_directory() ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
  }
}

// Hands root and everything under it to user, who then works there as its owner.
void GiveTree([[maybe_unused]] const fs::path& root, const std::optional<UserIds>& user) {
  if (!user) return;
#ifndef _WIN32
  if (lchown(root.c_str(), user->uid, user->gid) != 0) throw std::runtime_error("lchown failed");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (lchown(entry.path().c_str(), user->uid, user->gid) != 0)
      throw std::runtime_error("lchown failed");
  }
#endif
}

// True when user can run program at all.
bool RunsAs(const std::string& program, const std::optional<UserIds>& user) {
  TempDir dir;
  GiveTree(dir.path(), user);
  RunOptions options;
  options.user = user;
  return RunProcess(program, {"--version"}, dir.path(), options).exit_status == 0;
}

// The binary under test where user can run it: where it was built, or else a copy in a
// directory open to all, since a build tree may lie under a directory closed to others.
std::string BinaryFor(const std::optional<UserIds>& user) {
  static const std::string built = KavlorBinary();
  if (!user) return built;
  static const TempDir shelf;
  static const std::string chosen = [&] {
    if (RunsAs(built, user)) return built;
    fs::permissions(shelf.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::path copy = shelf.path() / fs::path(built).filename();
    fs::copy_file(built, copy);
    return copy.string();
  }();
  return chosen;
}

// True when user can run the binary under test at all (/tmp may be mounted noexec).
bool CanRunAs(const std::optional<UserIds>& user) { return !user || RunsAs(BinaryFor(user), user); }

// One run over a board that holds something wrong, and what it must leave.
struct BadInputCase {
  const char* name;
  std::vector<Entry> files;  // what the run's directory holds before it
  std::vector<std::string> args = {};
  std::vector<std::pair<std::string, fs::perms>> modes = {};  // set once the files are made
  RunOptions limits = {};
  std::string run_copy = {};  // when set, the binary is copied to this name and run from there
  int exit_status = 2;
  std::string line;                    // a whole line of the output: the message, where it arose
  std::set<std::string> added = {};    // what the run leaves besides the files put there
  std::set<std::string> changed = {};  // files put there that the run rewrites by design
  bool posix_only = false;  // needs permission bits that Windows lacks (of directories, reading)
};

// Runs the case, as user when one is given, and checks its output, its exit status and that
// every file put there is byte for byte as it was unless the case changes it.
void CheckRun(const BadInputCase& c, const std::optional<UserIds>& user) {
  SCOPED_TRACE(c.name);
  // Windows has a read-only attribute for files only; these cases have no counterpart there.
  if (c.posix_only && !kPosixHost) return;
  TempDir dir;
  MakeEntries(dir.path(), c.files);
  std::string program = BinaryFor(user);
  if (!c.run_copy.empty()) {
    fs::copy_file(program, dir.path() / c.run_copy);
    program = (dir.path() / c.run_copy).string();
  }
  GiveTree(dir.path(), user);
  const Tree before = Snapshot(dir.path());
  for (const auto& [name, perms] : c.modes) fs::permissions(dir.path() / name, perms);

  RunOptions options = c.limits;
  options.user = user;
  ProcessResult result = RunProcess(program, c.args, dir.path(), options);
  RestoreAccess(dir.path());
  const Tree after = Snapshot(dir.path());

  EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
  EXPECT_NE(result.output.find("\n" + c.line + "\n"), std::string::npos)
      << "wanted the line: " << c.line << "\ngot:\n"
      << result.output;
  for (const auto& [name, print] : before) {
    auto now = after.find(name);
    if (c.changed.count(name) != 0) {
      EXPECT_TRUE(now != after.end() && now->second != print) << name << " should be rewritten";
    } else {
      EXPECT_TRUE(now != after.end() && now->second == print) << name << " must stay as it was";
    }
  }
  std::set<std::string> added;
  for (const auto& [name, print] : after) {
    if (before.count(name) == 0) added.insert(name);
  }
  EXPECT_EQ(added, c.added) << "files the run left behind";
  // Redirected output carries no escape sequences and no bell, and waits for no key.
  EXPECT_EQ(result.output.find('\x1B'), std::string::npos);
  EXPECT_EQ(result.output.find('\a'), std::string::npos);
  EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
}

// A run in which no file can grow past bytes, as on a disk that is full there.
RunOptions FileSizeLimit(std::uint64_t bytes) {
  RunOptions options;
  options.file_size_limit = bytes;
  return options;
}

TEST(BadInputTest, NamesNumbersAndMissingFiles) {
  const std::string too_long(300, 'B');
  const BadInputCase cases[] = {
      {.name = "forbidden character in the INI path",
       .files = Board(kIni),
       .args = {"A<B.INI"},
       .line = "Bad file name while looking for A<B.INI"},
      {.name = "forbidden character in LogFile",
       .files = Board(Ini("LOG|1.LOG", "PCH.BBS")),
       .line = "Bad file name while looking for LOG|1.LOG"},
      {.name = "wildcard in OutputFile",
       .files = Board(Ini("ACTIVITY.LOG", "*.BBS")),
       .line = "Bad file name while opening *.BBS for writing"},
      {.name = "colon inside NewUserBulletinFile",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin("NEW:USER.BBS"))),
       .line = "Bad file name while looking for NEW:USER.BBS",
       .added = {"PCH.BBS"}},
      {.name = "LogFile longer than the file system allows",
       .files = Board(Ini(too_long, "PCH.BBS")),
       .line = "Bad file name while looking for " + too_long},
      {.name = "OutputFile longer than the file system allows",
       .files = Board(Ini("ACTIVITY.LOG", too_long)),
       .line = "Bad file name while opening " + too_long + " for writing"},

      {.name = "INI in a missing directory",
       .files = Board(kIni),
       .args = {"NOWHERE/KAV.INI"},
       .line = "Path not found while looking for NOWHERE/KAV.INI"},
      {.name = "log in a missing directory",
       .files = Board(Ini("NOWHERE\\ACTIVITY.LOG", "PCH.BBS")),
       .line = "Path not found while looking for NOWHERE\\ACTIVITY.LOG"},
      {.name = "bulletin in a missing directory",
       .files = Board(Ini("ACTIVITY.LOG", "NOWHERE\\PCH.BBS")),
       .line = "Path not found while opening NOWHERE\\PCH.BBS for writing"},

      {.name = "a directory where the bulletin should be",
       .files = Board(kIni, {{"PCH.BBS/", ""}}),
       .line = "Path/File access error while opening PCH.BBS for writing"},
      {.name = "a directory where the new-user bulletin should be",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin("NEWUSER.BBS")),
                      {{"NEWUSER.BBS/", ""}}),
       .line = "Path/File access error while opening NEWUSER.BBS for writing",
       .added = {"PCH.BBS"}},
      {.name = "a directory where the trim file should be",
       .files = Board(kTrimIni, {{"KAVLOR.TMP/", ""}}),
       .line = "Path/File access error while opening KAVLOR.TMP for writing"},
      {.name = "a directory where the log should be",
       .files = Board(Ini("LOGS", "PCH.BBS"), {{"LOGS/", ""}}),
       .exit_status = 1,
       .line = "Error: Log file LOGS does not exist."},

      {.name = "NumCallers beyond 16 bits",
       .files = Board(kIni + "[PCH_Options]\r\nNumCallers=40000\r\n"),
       .line = "Overflow while reading setting NumCallers"},
      {.name = "Format rounding up past 32767",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", "Format=32767.5\r\n")),
       .line = "Overflow while reading setting Format"},
      {.name = "DaysToKeep in hexadecimal beyond 16 bits, trimming on",
       .files = Board(kIni + "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=&H10000\r\n"),
       .line = "Overflow while reading setting DaysToKeep"},

      {.name = "INI missing",
       .files = {{"ACTIVITY.LOG", kLog}},
       .exit_status = 1,
       .line = "Error: Initialization file KAVLOR.INI does not exist."},
      {.name = "INI empty",
       .files = Board(""),
       .exit_status = 1,
       .line = "Error: Initialization file KAVLOR.INI does not exist."},
      {.name = "log missing",
       .files = {{"KAVLOR.INI", kIni}},
       .exit_status = 1,
       .line = "Error: Log file ACTIVITY.LOG does not exist."},
      {.name = "log empty",
       .files = {{"KAVLOR.INI", kIni}, {"ACTIVITY.LOG", ""}},
       .exit_status = 1,
       .line = "Error: Log file ACTIVITY.LOG does not exist."},
      {.name = "log empty, trimming on",
       .files = {{"KAVLOR.INI", kTrimIni}, {"ACTIVITY.LOG", ""}},
       .exit_status = 1,
       .line = "Error: Log file ACTIVITY.LOG does not exist."},
      {.name = "LogFile empty",
       .files = Board(Ini("", "PCH.BBS")),
       .exit_status = 1,
       .line = "Reading KAVLOR.INI file ... "
               "Sorry, you must specify 'LogFile' in the KAVLOR.INI file ..."},
      {.name = "OutputFile empty",
       .files = Board(Ini("ACTIVITY.LOG", "")),
       .exit_status = 1,
       .line = "Reading KAVLOR.INI file ... "
               "Sorry, you must specify 'OutputFile' in the KAVLOR.INI file ..."},
      {.name = "NewUserBulletinFile empty",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin(""))),
       .exit_status = 1,
       .line = "Reading KAVLOR.INI file ... "
               "Sorry, you must specify 'NewUserBulletinFile' in the KAVLOR.INI file ..."},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// The trim file's name follows from the INI path; a clash with a file the run uses would
// empty that file or put a bulletin in the log's place.
TEST(BadInputTest, TrimFileThatIsAnotherFileOfTheRun) {
  const BadInputCase cases[] = {
      {.name = "OutputFile names it",
       .files = Board(Ini("ACTIVITY.LOG", "kavlor.tmp", kTrimOn)),
       .line =
           "Trim file KAVLOR.TMP is the same file as OutputFile=kavlor.tmp; nothing was written"},
      {.name = "LogFile names it",
       .files = {{"KAVLOR.INI", Ini("KAVLOR.TMP", "PCH.BBS", kTrimOn)}, {"KAVLOR.TMP", kLog}},
       .line = "Trim file KAVLOR.TMP is the same file as LogFile=KAVLOR.TMP; nothing was written"},
      {.name = "it is the INI file",
       .files = {{"CONF.TMP", kTrimIni}, {"ACTIVITY.LOG", kLog}},
       .args = {"conf.tmp"},
       .line = "Trim file CONF.TMP is the same file as the INI file CONF.TMP; nothing was written"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// A bulletin is written over whole, so one that names the log or the INI file would put a
// bulletin in the place of the sysop's log or settings.
TEST(BadInputTest, BulletinThatIsTheLogOrTheIniFile) {
  const BadInputCase cases[] = {
      {.name = "OutputFile names the log",
       .files = Board(Ini("ACTIVITY.LOG", "activity.log")),
       .line = "OutputFile=activity.log is the same file as LogFile=ACTIVITY.LOG; "
               "nothing was written"},
      {.name = "OutputFile names the log, trimming on",
       .files = Board(Ini("ACTIVITY.LOG", "ACTIVITY.LOG", kTrimOn)),
       .line = "OutputFile=ACTIVITY.LOG is the same file as LogFile=ACTIVITY.LOG; "
               "nothing was written"},
      {.name = "OutputFile names the INI file",
       .files = Board(Ini("ACTIVITY.LOG", "kavlor.ini")),
       .line = "OutputFile=kavlor.ini is the same file as the INI file KAVLOR.INI; "
               "nothing was written"},
      {.name = "NewUserBulletinFile names the log",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin("ACTIVITY.LOG"))),
       .line = "NewUserBulletinFile=ACTIVITY.LOG is the same file as LogFile=ACTIVITY.LOG; "
               "nothing was written"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

TEST(BadInputTest, RefusedAccess) {
  const std::optional<UserIds> user = UnprivilegedUser();
  if (!CanRunAs(user)) GTEST_SKIP() << "the unprivileged user cannot run " << BinaryFor(user);
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms closed_directory =
      read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const BadInputCase cases[] = {
      {.name = "read-only bulletin",
       .files = Board(kIni, {{"PCH.BBS", kOldBulletin}}),
       .modes = {{"PCH.BBS", read_only}},
       .line = "Path/File access error while opening PCH.BBS for writing"},
      {.name = "read-only directory for a new bulletin",
       .files = Board(Ini("ACTIVITY.LOG", "BULL\\PCH.BBS"), {{"BULL/", ""}}),
       .modes = {{"BULL", closed_directory}},
       .line = "Path/File access error while opening BULL\\PCH.BBS for writing",
       .posix_only = true},
      // The directory takes no new file, but the bulletin there may still be written over.
      {.name = "read-only directory, writable bulletin in it",
       .files = Board(Ini("ACTIVITY.LOG", "BULL\\PCH.BBS"), {{"BULL/PCH.BBS", kOldBulletin}}),
       .modes = {{"BULL", closed_directory}},
       .exit_status = 0,
       .line = "Creating 'Previous Caller History' (BULL\\PCH.BBS) ... done.",
       .changed = {"BULL/PCH.BBS"},
       .posix_only = true},
      {.name = "unreadable INI",
       .files = Board(kIni),
       .modes = {{"KAVLOR.INI", fs::perms::none}},
       .line = "Path/File access error while looking for KAVLOR.INI",
       .posix_only = true},
      {.name = "unreadable log",
       .files = Board(kIni),
       .modes = {{"ACTIVITY.LOG", fs::perms::none}},
       .line = "Path/File access error while looking for ACTIVITY.LOG",
       .posix_only = true},
      {.name = "read-only trim file left by an earlier run",
       .files = Board(kTrimIni, {{"KAVLOR.TMP", "old copy\r\n"}}),
       .modes = {{"KAVLOR.TMP", read_only}},
       .line = "Path/File access error while opening KAVLOR.TMP for writing"},
      {.name = "read-only INI directory, trimming on",
       .files = {{"CONF/KAVLOR.INI", kTrimIni}, {"ACTIVITY.LOG", kLog}},
       .args = {"CONF/KAVLOR.INI"},
       .modes = {{"CONF", closed_directory}},
       .line = "Path/File access error while opening CONF/KAVLOR.TMP for writing",
       .posix_only = true},
      // The copy is complete, but it cannot be renamed into the log's closed directory; it
      // stays, and the next run empties it.
      {.name = "read-only log directory, trimming on",
       .files = {{"KAVLOR.INI", Ini("LOGS\\ACTIVITY.LOG", "PCH.BBS", kTrimOn)},
                 {"LOGS/ACTIVITY.LOG", kLog}},
       .modes = {{"LOGS", closed_directory}},
       .line = "Path/File access error while trimming LOGS\\ACTIVITY.LOG",
       .added = {"KAVLOR.TMP", "PCH.BBS"},
       .posix_only = true},
      {.name = "read-only log, trimming on",
       .files = Board(kTrimIni),
       .modes = {{"ACTIVITY.LOG", read_only}},
       .line = "Path/File access error while trimming ACTIVITY.LOG",
       .added = {"KAVLOR.TMP", "PCH.BBS"}},
      // A running program's file cannot be opened for writing while it runs.
      {.name = "trim file held by a running program",
       .files = Board(kTrimIni),
       .run_copy = "KAVLOR.TMP",
       .line = "Permission denied while opening KAVLOR.TMP for writing"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, user);
}

TEST(BadInputTest, DiskFull) {
  if (!kPosixHost) {
    GTEST_SKIP() << "a full disk comes from RLIMIT_FSIZE, a POSIX resource limit; on Windows "
                    "DiskFullTest fills a small drive";
  }
  const BadInputCase cases[] = {
      {.name = "while writing the bulletin",
       .files = Board(kIni, {{"PCH.BBS", kOldBulletin}}),
       .limits = FileSizeLimit(500),
       .line = "Disk full while writing PCH.BBS"},
      // One caller row fits under the limit; four new users do not.
      {.name = "while writing the new-user bulletin",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS",
                          NewUserBulletin("NEWUSER.BBS") + "[PCH_Options]\r\nNumCallers=1\r\n")),
       .limits = FileSizeLimit(1000),
       .line = "Disk full while writing NEWUSER.BBS",
       .added = {"PCH.BBS"}},
      // What was written of the trim file stays; the next run empties it.
      {.name = "while writing the trim file",
       .files = Board(kTrimIni),
       .limits = FileSizeLimit(100),
       .line = "Disk full while writing KAVLOR.TMP",
       .added = {"KAVLOR.TMP"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

TEST(BadInputTest, TooManyFilesWhenNoHandleIsLeftForTheTrimFile) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
  if (!kPosixHost) GTEST_SKIP() << "the handle limit is RLIMIT_NOFILE, a POSIX resource limit";
  RunOptions one_free;
  // Standard input, output and error, and one more: the log takes it.
  one_free.open_files_limit = 4;
  CheckRun({.name = "trimming on",
            .files = Board(kTrimIni),
            .limits = one_free,
            .line = "Too many files while opening KAVLOR.TMP for writing"},
           std::nullopt);
}

#ifndef _WIN32
// A fresh directory under /dev/shm, removed with what it holds.
class MemoryDir {
 public:
  MemoryDir() {
    std::string pattern = "/dev/shm/kavlor-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~MemoryDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  MemoryDir(const MemoryDir&) = delete;
  MemoryDir& operator=(const MemoryDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The file system that path lies on.
dev_t DeviceOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(BadInputTest, TrimFileOnAnotherFileSystemIsCopiedIntoPlace) {
  MemoryDir conf;
  TempDir logs;
  if (conf.path().empty() || DeviceOf(conf.path()) == DeviceOf(logs.path())) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  WriteFileBytes(conf.path() / "KAVLOR.INI",
                 Ini(logs.File("ACTIVITY.LOG"), logs.File("PCH.BBS"), kTrimOn));
  logs.Write("ACTIVITY.LOG", kLog);
  std::optional<UserIds> user = UnprivilegedUser();
  if (!CanRunAs(user)) user.reset();
  GiveTree(conf.path(), user);
  GiveTree(logs.path(), user);
  RunOptions options;
  options.user = user;
  ProcessResult result = RunProcess(BinaryFor(user), {}, conf.path(), options);
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(logs.Read("ACTIVITY.LOG"), kRecentSessions);
  // The trim file is gone from its file system, and no copy is left beside the log.
  EXPECT_EQ(Names(Snapshot(conf.path())), std::set<std::string>{"KAVLOR.INI"});
  EXPECT_EQ(Names(Snapshot(logs.path())), (std::set<std::string>{"ACTIVITY.LOG", "PCH.BBS"}));
}
#endif  // a second file system at /dev/shm

// A file of head followed by count copies of unit.
struct Repeated {
  std::string head;
  std::string unit = {};
  std::size_t count = 0;
};

// Writes the head and count copies of the unit, a piece at a time.
void WriteRepeated(const fs::path& file, const Repeated& r, std::size_t count) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << r.head;
  for (std::size_t i = 0; i < count; ++i) {
    out.write(r.unit.data(), static_cast<std::streamsize>(r.unit.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Runs over the INI and the log, with their repeated parts when huge and without them else,
// and gives the bulletin; the run must end normally and change nothing but the bulletin.
std::string BulletinOf(const Repeated& ini, const Repeated& log, bool huge) {
  TempDir dir;
  WriteRepeated(dir.path() / "KAVLOR.INI", ini, huge ? ini.count : 0);
  WriteRepeated(dir.path() / "ACTIVITY.LOG", log, huge ? log.count : 0);
  const Tree before = Snapshot(dir.path());
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\nCreating 'Previous Caller History' (PCH.BBS) ... done.\n"),
            std::string::npos)
      << result.output;
  Tree after = Snapshot(dir.path());
  EXPECT_EQ(after.erase("PCH.BBS"), 1u);
  EXPECT_EQ(after, before) << "the INI and the log must stay as they were";
  return dir.Read("PCH.BBS");
}

TEST(BadInputTest, HugeInputsGiveTheBulletinOfTheirSmallParts) {
  const std::string sections =
      "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\nTitleText=Callers Here\r\n"
      "[NU_Bulletin]\r\n[PCH_Options]\r\n[NU_Options]\r\n[Notes]\r\n";
  const std::string open_session =
      Session("PAT EXAMPLE", "03/14/95") + kSeparatorLine +
      "KIM EXAMPLE logged on at 03/15/95 20:00 at 9600 baud on Node 2\r\n"
      "KIM EXAMPLE selected ANSI graphics mode\r\n";
  const struct {
    const char* name;
    Repeated ini;
    Repeated log;
    std::vector<std::string> bulletin_has;
  } cases[] = {
      {"a 100 MB log line without a line end",
       {sections},
       {open_session + "Entered message ", std::string(1 << 20, 'x'), 100},
       {"PAT EXAMPLE"}},
      {"an INI of a million lines",
       {sections, "; a comment\r\nNote=kept as a line\r\n", 500000},
       {kLog},
       {"Callers Here", "NEW CALLER FOUR"}},
      {"a log of only separators",
       {sections},
       {kSeparatorLine, kSeparatorLine, 1000000},
       {"Callers Here"}},
  };
  // Whatever the huge part holds, it must not change what the rest of the input gives.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string huge = BulletinOf(c.ini, c.log, true);
    for (const std::string& text : c.bulletin_has) {
      EXPECT_NE(huge.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(huge, BulletinOf(c.ini, c.log, false));
  }
}

}  // namespace
}  // namespace kavlor::testing
