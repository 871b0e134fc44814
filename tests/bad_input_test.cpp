#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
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
#include <thread>
#include <vector>

#include "files/file_system.h"
#include "files/run_lock.h"
#include "testing/board_logs.h"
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

// Sets an environment variable for the runs the test starts; "" removes it.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  if (*value == '\0') {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

// What a trim with DaysToKeep=7 keeps of kLog: the recent sessions, head line and all.
const std::string kRecentSessions = Session("NEW CALLER ONE", LogDate(1), "NEW USER\r\n") +
                                    Session("NEW CALLER TWO", LogDate(1), "NEW USER\r\n") +
                                    Session("NEW CALLER THREE", LogDate(0), "NEW USER\r\n") +
                                    Session("NEW CALLER FOUR", LogDate(0), "NEW USER\r\n");
const std::string kLog = Session("OLD CALLER", LogDate(30)) + kRecentSessions;

// Recent sessions of one caller after another, at least bytes long.
std::string ManyRecentSessions(std::size_t bytes) {
  std::string sessions;
  while (sessions.size() < bytes) sessions += Session("ANOTHER CALLER", LogDate(0));
  return sessions;
}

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
// The file of the run lock, which a run leaves beside the log for the next one.
const std::string kLockFile = ".ACTIVITY.LOG.kavlor-lock";

// A file or, when its name ends in "/", a directory, with the bytes of a file; a symbolic link
// to link_to when that is set, a named pipe when pipe is; planted ones belong to another user.
struct Entry {
  std::string name;
  std::string bytes = {};
  std::string link_to = {};
  bool pipe = false;
  bool planted = false;
};

#ifndef _WIN32
// The user that plants files in a directory that others can write.
constexpr uid_t kPlanter = 65534;
#endif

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
    } else if (!e.link_to.empty()) {
      fs::create_symlink(e.link_to, root / e.name);
#ifndef _WIN32
    } else if (e.pipe) {
      if (mkfifo((root / e.name).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
#endif
    } else {
      fs::create_directories((root / e.name).parent_path());
      WriteFileBytes(root / e.name, e.bytes);
    }
#ifndef _WIN32
    if (e.planted && lchown((root / e.name).c_str(), kPlanter, kPlanter) != 0) {
      throw std::runtime_error("lchown failed");
    }
#endif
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
    } else if (entry.is_fifo()) {
      tree[name] = "pipe";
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
  // A run that got as far as its lock leaves the lock file beside the log; the lock's own tests
  // look at it.
  std::erase_if(added, [&](const std::string& name) {
    return name.ends_with(".kavlor-lock") && c.added.count(name) == 0;
  });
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
       .line = "Bad file name (too long for the system) while looking for " + too_long},
      {.name = "OutputFile longer than the file system allows",
       .files = Board(Ini("ACTIVITY.LOG", too_long)),
       .line =
           "Bad file name (too long for the system) while opening " + too_long + " for writing"},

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
       .line = "Path/File access error (it is a directory) while opening PCH.BBS for writing"},
      {.name = "a directory where the new-user bulletin should be",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin("NEWUSER.BBS")),
                      {{"NEWUSER.BBS/", ""}}),
       .line = "Path/File access error (it is a directory) while opening NEWUSER.BBS for writing",
       .added = {"PCH.BBS"}},

      {.name = "NumCallers beyond 16 bits",
       .files = Board(kIni + "[PCH_Options]\r\nNumCallers=40000\r\n"),
       .line = "Overflow while reading setting NumCallers (the largest is 32767)"},
      {.name = "Format rounding up past 32767",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", "Format=32767.5\r\n")),
       .line = "Overflow while reading setting Format (the largest is 32767)"},
      {.name = "DaysToKeep in hexadecimal beyond 16 bits, trimming on",
       .files = Board(kIni + "[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=&H10000\r\n"),
       .line = "Overflow while reading setting DaysToKeep (the largest is 32767)"},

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

// The trimmed copy is a new file beside the log under a name no one can guess, so whatever
// stands under the name the trim file once had (the INI's name with "TMP") is left alone, and
// a run as root writes nothing through a link planted there.
TEST(BadInputTest, FilesUnderTheOldTrimFileNameAreLeftAlone) {
  const std::string trimmed = "Trimming the log file ... done.";
  const BadInputCase cases[] = {
      {.name = "OutputFile names it",
       .files = Board(Ini("ACTIVITY.LOG", "kavlor.tmp", kTrimOn)),
       .exit_status = 0,
       .line = trimmed,
       .added = {"kavlor.tmp"},
       .changed = {"ACTIVITY.LOG"}},
      {.name = "LogFile names it",
       .files = {{"KAVLOR.INI", Ini("KAVLOR.TMP", "PCH.BBS", kTrimOn)}, {"KAVLOR.TMP", kLog}},
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"KAVLOR.TMP"}},
      {.name = "it is the INI file",
       .files = {{"CONF.TMP", kTrimIni}, {"ACTIVITY.LOG", kLog}},
       .args = {"conf.tmp"},
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
      {.name = "a directory",
       .files = Board(kTrimIni, {{"KAVLOR.TMP/", ""}}),
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
      {.name = "a read-only file of an earlier run",
       .files = Board(kTrimIni, {{"KAVLOR.TMP", "old copy\r\n"}}),
       .modes = {{"KAVLOR.TMP", fs::perms::owner_read}},
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
      {.name = "a running program",
       .files = Board(kTrimIni),
       .run_copy = "KAVLOR.TMP",
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
      {.name = "a symbolic link to another file",
       .files =
           Board(kTrimIni, {{"OTHER.TXT", "someone's file\r\n"}, {"KAVLOR.TMP", "", "OTHER.TXT"}}),
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"},
       .posix_only = true},
      {.name = "a symbolic link in lower case",
       .files =
           Board(kTrimIni, {{"OTHER.TXT", "someone's file\r\n"}, {"kavlor.tmp", "", "OTHER.TXT"}}),
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"},
       .posix_only = true},
      {.name = "an empty file another user made in a shared directory, to read the log",
       .files = Board(kTrimIni, {{.name = "KAVLOR.TMP", .planted = true}}),
       .modes = {{"", fs::perms::all | fs::perms::sticky_bit}},
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"},
       .posix_only = true},
      // The copy's hidden name is cut to fit, so any log name the file system takes can be trimmed.
      {.name = "a log of 250 characters",
       .files = {{"KAVLOR.INI", Ini(std::string(246, 'L') + ".LOG", "PCH.BBS", kTrimOn)},
                 {std::string(246, 'L') + ".LOG", kLog}},
       .exit_status = 0,
       .line = trimmed,
       .added = {"PCH.BBS"},
       .changed = {std::string(246, 'L') + ".LOG"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

#ifndef _WIN32
// Named pipes and devices are POSIX files.
// The log must be a file, and a bulletin a file or a character device; anything else is named
// for what it is, and a pipe never holds the run up.
TEST(BadInputTest, PathsThatAreNoFiles) {
  const BadInputCase cases[] = {
      {.name = "a named pipe where the bulletin should be",
       .files = Board(kIni, {{"PCH.BBS", "", "", true}}),
       .line = "PCH.BBS is a named pipe; a bulletin is written only to a file or a character "
               "device"},
      {.name = "a named pipe where the new-user bulletin should be",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS", NewUserBulletin("NEWUSER.BBS")),
                      {{"NEWUSER.BBS", "", "", true}}),
       .line = "NEWUSER.BBS is a named pipe; a bulletin is written only to a file or a character "
               "device",
       .added = {"PCH.BBS"}},
      {.name = "/dev/null as the bulletin",
       .files = Board(Ini("ACTIVITY.LOG", "/dev/null")),
       .exit_status = 0,
       .line = "Creating 'Previous Caller History' (/dev/null) ... done."},
      {.name = "a directory where the log should be",
       .files = Board(Ini("LOGS", "PCH.BBS"), {{"LOGS/", ""}}),
       .line = "Log file LOGS is a directory, not a file"},
      {.name = "a named pipe where the log should be",
       .files = {{"KAVLOR.INI", kIni}, {"ACTIVITY.LOG", "", "", true}},
       .line = "Log file ACTIVITY.LOG is a named pipe, not a file"},
      {.name = "a device as the log",
       .files = Board(Ini("/dev/null", "PCH.BBS")),
       .line = "Log file /dev/null is a character device, not a file"},
      {.name = "a directory as the INI file",
       .files = {{"KAV.INI/", ""}, {"ACTIVITY.LOG", kLog}},
       .args = {"KAV.INI"},
       .line = "Initialization file KAV.INI is a directory, not a file"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// The trim drops what comes before the first recent session; in a log whose lines end with LF
// alone, the line rules see one long line and would drop it all.
#endif

TEST(BadInputTest, LogWithLinesEndingInLfOnlyIsNotTrimmed) {
  auto lf_only = [](std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at, 1);
    }
    return text;
  };
  const BadInputCase cases[] = {
      {.name = "every line ends with LF only",
       .files = {{"KAVLOR.INI", kTrimIni}, {"ACTIVITY.LOG", lf_only(kLog)}},
       .line = "Log not trimmed: ACTIVITY.LOG has lines that end with LF only; nothing was dropped",
       .added = {"PCH.BBS"}},
      {.name = "the old sessions end their lines with LF only",
       .files = {{"KAVLOR.INI", kTrimIni},
                 {"ACTIVITY.LOG", lf_only(Session("OLD CALLER", LogDate(30))) + kRecentSessions}},
       .line = "Log not trimmed: ACTIVITY.LOG has lines that end with LF only; nothing was dropped",
       .added = {"PCH.BBS"}},
      // What is kept stays byte for byte as it was, whatever its line ends.
      {.name = "only the kept sessions end their lines with LF only",
       .files = {{"KAVLOR.INI", kTrimIni},
                 {"ACTIVITY.LOG", Session("OLD CALLER", LogDate(30)) + kRecentSessions +
                                      "NODE 2 WROTE THIS\nAND THIS\n"}},
       .exit_status = 0,
       .line = "Trimming the log file ... done.",
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

#ifndef _WIN32
// Other users, sticky directories and symbolic links are POSIX.
// A board directory that other users can write and that has the sticky bit, Kavlor run as
// root: a name another user planted there is neither followed as a link nor picked as a match
// in another letter case, so nothing is written through it and the sysop's own files win.
TEST(BadInputTest, NamesPlantedInASharedDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
  const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
  const std::string victim = "the file a planter wants overwritten\r\n";
  const std::string planted_ini = Ini("ACTIVITY.LOG", "EVIL.BBS");
  const BadInputCase cases[] = {
      {.name = "a link PCH.BBS beside the sysop's pch.bbs",
       .files = Board(kIni, {{"pch.bbs", kOldBulletin},
                             {"VICTIM.TXT", victim},
                             {.name = "PCH.BBS", .link_to = "VICTIM.TXT", .planted = true}}),
       .modes = {{"", shared}},
       .exit_status = 0,
       .line = "Creating 'Previous Caller History' (PCH.BBS) ... done.",
       .changed = {"pch.bbs"}},
      {.name = "a link PCH.BBS and no bulletin of the sysop's",
       .files = Board(kIni, {{"VICTIM.TXT", victim},
                             {.name = "PCH.BBS", .link_to = "VICTIM.TXT", .planted = true}}),
       .modes = {{"", shared}},
       .line = "PCH.BBS goes through a symbolic link of another user in a directory that others "
               "can write; it was left alone"},
      {.name = "a file Pch.Bbs of another user",
       .files = Board(kIni, {{.name = "Pch.Bbs", .bytes = victim, .planted = true}}),
       .modes = {{"", shared}},
       .exit_status = 0,
       .line = "Creating 'Previous Caller History' (PCH.BBS) ... done.",
       .added = {"PCH.BBS"}},
      {.name = "a link ACTIVITY.LOG beside the sysop's activity.log",
       .files = {{"KAVLOR.INI", kTrimIni},
                 {"activity.log", kLog},
                 {"VICTIM.TXT", victim},
                 {.name = "ACTIVITY.LOG", .link_to = "VICTIM.TXT", .planted = true}},
       .modes = {{"", shared}},
       .exit_status = 0,
       .line = "Trimming the log file ... done.",
       .added = {"PCH.BBS"},
       .changed = {"activity.log"}},
      // The INI path typed on the command line is looked up as typed first.
      {.name = "a KAV.INI beside the sysop's kav.ini",
       .files = {{"kav.ini", kIni},
                 {"ACTIVITY.LOG", kLog},
                 {.name = "KAV.INI", .bytes = planted_ini, .planted = true}},
       .args = {"kav.ini"},
       .modes = {{"", shared}},
       .exit_status = 0,
       .line = "Reading KAV.INI file ... done.",
       .added = {"PCH.BBS"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// A bulletin is written over whole, so one that names the log or the INI file would put a
// bulletin in the place of the sysop's log or settings.
#endif

// Another run's lock on the log, taken here as a run takes it, holds a run off: it waits a
// little, then stops before it writes anything; a check names the other run.
TEST(BadInputTest, RunOverALogThatAnotherRunHoldsWritesNothing) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kTrimIni);
  dir.Write("ACTIVITY.LOG", kLog);
  ProcessResult check;
  ProcessResult run = [&] {
    RunLock lock;
    LockState state =
        lock.Take((dir.path() / "ACTIVITY.LOG").generic_string(), std::chrono::milliseconds(0), {});
    EXPECT_EQ(state.kind, LockState::Kind::kTaken);
    SetEnvironment("KAVLOR_WAIT_SECONDS", "0.3");
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
    check = RunProcess(KavlorBinary(), {"--check"}, dir.path());
    SetEnvironment("KAVLOR_WAIT_SECONDS", "");
    return result;
  }();
  EXPECT_EQ(check.exit_status, 2) << check.output;
  EXPECT_NE(check.output.find("\nProblem: the run lock of LogFile=ACTIVITY.LOG "
                              "(.ACTIVITY.LOG.kavlor-lock): held by another Kavlor run\n"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(run.exit_status, 2) << run.output;
  EXPECT_NE(
      run.output.find("\nAnother Kavlor run is working on ACTIVITY.LOG; nothing was written\n"),
      std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir.path() / "PCH.BBS"));
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kLog);
}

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
       .line = "Path/File access error (permission denied) while opening PCH.BBS for writing"},
      {.name = "read-only directory for a new bulletin",
       .files = Board(Ini("ACTIVITY.LOG", "BULL\\PCH.BBS"), {{"BULL/", ""}}),
       .modes = {{"BULL", closed_directory}},
       .line = "Path/File access error (permission denied) while opening BULL\\PCH.BBS for writing",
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
       .line = "Path/File access error (permission denied) while looking for KAVLOR.INI",
       .posix_only = true},
      {.name = "unreadable log",
       .files = Board(kIni),
       .modes = {{"ACTIVITY.LOG", fs::perms::none}},
       .line = "Path/File access error (permission denied) while looking for ACTIVITY.LOG",
       .posix_only = true},
      // The trimmed copy is made beside the log, so the INI's directory need take no file.
      {.name = "read-only INI directory, trimming on",
       .files = {{"CONF/KAVLOR.INI", kTrimIni}, {"ACTIVITY.LOG", kLog}},
       .args = {"CONF/KAVLOR.INI"},
       .modes = {{"CONF", closed_directory}},
       .exit_status = 0,
       .line = "Trimming the log file ... done.",
       .added = {"PCH.BBS"},
       .changed = {"ACTIVITY.LOG"}},
      // Neither the lock file nor the copy can be made beside the log: the bulletins are
      // written and the log is left whole.
      {.name = "read-only log directory, trimming on",
       .files = {{"KAVLOR.INI", Ini("LOGS\\ACTIVITY.LOG", "PCH.BBS", kTrimOn)},
                 {"LOGS/ACTIVITY.LOG", kLog}},
       .modes = {{"LOGS", closed_directory}},
       .line = "Log not trimmed: the run lock of LOGS\\ACTIVITY.LOG "
               "(LOGS/.ACTIVITY.LOG.kavlor-lock) cannot be taken: Path/File access error "
               "(permission denied); "
               "nothing was dropped",
       .added = {"PCH.BBS"},
       .posix_only = true},
      {.name = "read-only log, trimming on",
       .files = Board(kTrimIni),
       .modes = {{"ACTIVITY.LOG", read_only}},
       .line = "Path/File access error (permission denied) while trimming ACTIVITY.LOG",
       .added = {"PCH.BBS"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, user);
}

#ifndef _WIN32
// Directories that may not be listed and descriptor limits are POSIX.
// The lookup without regard to letter case lists a directory; one that cannot be listed says
// so, rather than reading as a missing file or path.
TEST(BadInputTest, DirectoryThatCannotBeListed) {
  const std::optional<UserIds> user = UnprivilegedUser();
  if (!CanRunAs(user)) GTEST_SKIP() << "the unprivileged user cannot run " << BinaryFor(user);
  // Others may enter it and open names in it, but may not list it.
  const fs::perms unlisted = fs::perms::owner_write | fs::perms::owner_exec |
                             fs::perms::group_exec | fs::perms::others_exec;
  const BadInputCase cases[] = {
      {.name = "the INI file in another letter case",
       .files = {{"CONF/Kav.Ini", kIni}, {"ACTIVITY.LOG", kLog}},
       .args = {"conf/kav.ini"},
       .modes = {{"CONF", unlisted}},
       .line = "Path/File access error (permission denied) while listing the directory to look for "
               "CONF/KAV.INI"},
      {.name = "the log's directory in another letter case",
       .files = {{"KAVLOR.INI", Ini("LOGS\\ACTIVITY.LOG", "PCH.BBS")}, {"logs/ACTIVITY.LOG", kLog}},
       .modes = {{"", fs::perms::owner_all & ~fs::perms::owner_read}},
       .line = "Path/File access error (permission denied) while listing the directory to look for "
               "LOGS\\ACTIVITY.LOG"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, user);
}

TEST(BadInputTest, TooManyFilesToListADirectory) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
  RunOptions one_free;
  // Standard input, output and error, and one more: the run's lock takes it, so the listing
  // that finds the bulletin's directory in another letter case has none.
  one_free.open_files_limit = 4;
  CheckRun({.name = "the bulletin's directory in another letter case",
            .files = Board(Ini("ACTIVITY.LOG", "BULL\\PCH.BBS"), {{"bull/", ""}}),
            .limits = one_free,
            .line = "Too many files while listing the directory to look for BULL\\PCH.BBS"},
           std::nullopt);
}

#endif

TEST(BadInputTest, DiskFull) {
  if (!kPosixHost) {
    GTEST_SKIP() << "a full disk comes from RLIMIT_FSIZE, a POSIX resource limit; on Windows "
                    "DiskFullTest fills a small drive";
  }
  const BadInputCase cases[] = {
      {.name = "while writing the bulletin",
       .files = Board(kIni, {{"PCH.BBS", kOldBulletin}}),
       .limits = FileSizeLimit(500),
       .line = "Disk full (file too large) while writing PCH.BBS"},
      // One caller row fits under the limit; four new users do not.
      {.name = "while writing the new-user bulletin",
       .files = Board(Ini("ACTIVITY.LOG", "PCH.BBS",
                          NewUserBulletin("NEWUSER.BBS") + "[PCH_Options]\r\nNumCallers=1\r\n")),
       .limits = FileSizeLimit(1000),
       .line = "Disk full (file too large) while writing NEWUSER.BBS",
       .added = {"PCH.BBS"}},
      // What was written of the trimmed copy would keep the disk full; it goes with the run.
      // The scan goes on without the trim, so the bulletin, smaller than the copy, is written.
      {.name = "while writing the trimmed copy",
       .files = {{"KAVLOR.INI", kTrimIni}, {"ACTIVITY.LOG", kLog + ManyRecentSessions(40000)}},
       .limits = FileSizeLimit(20000),
       .line = "Disk full (file too large) while writing the trimmed copy of ACTIVITY.LOG",
       .added = {"PCH.BBS"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

#ifndef _WIN32
// System calls failed through seccomp are Linux.
// System calls that fail as a failing disk or file system makes them fail.
TEST(BadInputTest, FailingSystemCalls) {
  auto failing = [](long call, int error) {
    RunOptions options;
    options.failing_syscalls = {{call, error}};
    return options;
  };
  const BadInputCase cases[] = {
      // A bulletin left at the temporary file's 0600 could no longer be read by callers.
      {.name = "the bulletin's permission bits cannot be set",
       .files = Board(kIni, {{"PCH.BBS", kOldBulletin}}),
       .limits = failing(SYS_fchmod, EIO),
       .line = "Device I/O error while opening PCH.BBS for writing"},
      {.name = "the bulletin's permission bits are refused",
       .files = Board(kIni, {{"PCH.BBS", kOldBulletin}}),
       .limits = failing(SYS_fchmod, EPERM),
       .line = "Path/File access error (permission denied) while opening PCH.BBS for writing"},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// A run killed while it wrote a bulletin or the trimmed log leaves its temporary file; the next
// run over the same log removes those of its own files, and only those.
#endif

TEST(BadInputTest, NextRunRemovesWhatKilledRunsLeftBehind) {
  const std::vector<std::string> stale = {
      ".PCH.BBS.kavlor-1f2e-00c0ffee00c0ffee",
      ".NEWUSER.BBS.kavlor-1f2e-0123456789abcdef",
      ".ACTIVITY.LOG.kavlor-77-fedcba9876543210",
  };
  for (const bool trim : {false, true}) {
    SCOPED_TRACE(trim ? "trimming on" : "trimming off");
    TempDir dir;
    dir.Write("KAVLOR.INI", Ini("ACTIVITY.LOG", "PCH.BBS",
                                NewUserBulletin("NEWUSER.BBS") + (trim ? kTrimOn : "")));
    dir.Write("ACTIVITY.LOG", kLog);
    dir.Write("PCH.BBS", kOldBulletin);
    for (const std::string& name : stale) dir.Write(name, "half written\r\n");
    dir.Write(".OTHER.BBS.kavlor-1f2e-00c0ffee00c0ffee", "another board's\r\n");
    ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::set<std::string>{kLockFile, ".OTHER.BBS.kavlor-1f2e-00c0ffee00c0ffee",
                                     "ACTIVITY.LOG", "KAVLOR.INI", "NEWUSER.BBS", "PCH.BBS"}));
  }
}

#ifndef _WIN32
// A process that is no Kavlor run and holds an exclusive flock on path (the lock file beside a
// log, or a directory), as user when one is given, until the object goes.
class FlockHolder {
 public:
  FlockHolder(const fs::path& path, const std::optional<UserIds>& user) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (user &&
          (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
        _exit(1);
      }
      int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~FlockHolder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  // True when the process took the lock; false when it could not open path or lock it.
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// Runs Kavlor in dir with args, waiting at most wait_seconds for what holds it up.
ProcessResult RunWaiting(const TempDir& dir, const std::vector<std::string>& args,
                         const char* wait_seconds, RunOptions options = {}) {
  SetEnvironment("KAVLOR_WAIT_SECONDS", wait_seconds);
  ProcessResult result = RunProcess(KavlorBinary(), args, dir.path(), options);
  SetEnvironment("KAVLOR_WAIT_SECONDS", "");
  return result;
}

// The run lock is a file beside the log that only the sysop's runs may open: another user who
// may read the board's directory and locks it stops no run, and cannot open the lock file.
TEST(BadInputTest, AnotherUserCannotHoldTheRunLock) {
  std::optional<UserIds> other = UnprivilegedUser();
  if (!other) GTEST_SKIP() << "needs root to run a process as another user";
  TempDir dir;
  dir.Write("KAVLOR.INI", kTrimIni);
  dir.Write("ACTIVITY.LOG", kLog);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  FlockHolder directory_lock(dir.path(), other);
  ASSERT_TRUE(directory_lock.held()) << "the other user could not lock the directory";
  ProcessResult run = RunWaiting(dir, {}, "0.3");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("\nTrimming the log file ... done.\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kRecentSessions);
  struct stat lock {};
  ASSERT_EQ(lstat(dir.File(kLockFile).c_str(), &lock), 0);
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, 0600u);
  EXPECT_FALSE(FlockHolder(dir.path() / kLockFile, other).held())
      << "another user opened the lock file";
}

// A program that is no Kavlor run holding the lock file holds a run off as another run would,
// and the run, and a check, say that it is no Kavlor run; a signal ends the wait for it at
// once, leaving every file as it was.
TEST(BadInputTest, LockFileHeldByAProgramThatIsNoKavlorRun) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kTrimIni);
  dir.Write("ACTIVITY.LOG", kLog);
  dir.Write(kLockFile, "");
  chmod(dir.File(kLockFile).c_str(), 0600);
  FlockHolder holder(dir.path() / kLockFile, std::nullopt);
  ASSERT_TRUE(holder.held());
  const std::string held_by = "held by end_to_end_test (process " + std::to_string(holder.pid()) +
                              "), which is no Kavlor run";
  const std::set<std::string> untouched = {kLockFile, "ACTIVITY.LOG", "KAVLOR.INI"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* wait_seconds;
    std::optional<int> signal;
    int exit_status;
    std::string line;
  } cases[] = {
      {"a run waits, then stops",
       {},
       "0.3",
       std::nullopt,
       2,
       "The run lock of ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock) is " + held_by +
           "; nothing was written"},
      {"a check reports it",
       {"--check"},
       "0.3",
       std::nullopt,
       2,
       "Problem: the run lock of LogFile=ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock): " + held_by},
      {"Ctrl-C during the wait",
       {},
       "60",
       SIGINT,
       130,
       "Interrupted: no file was left half written."},
      {"a termination signal during the wait",
       {},
       "60",
       SIGTERM,
       143,
       "Interrupted: no file was left half written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    if (c.signal) {
      options.interrupt_after = "Waiting for the run lock of ACTIVITY.LOG ... ";
      options.interrupt_signal = *c.signal;
    }
    ProcessResult run = RunWaiting(dir, c.args, c.wait_seconds, options);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
    EXPECT_NE(run.output.find("\n" + c.line + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(Names(Snapshot(dir.path())), untouched);
    EXPECT_EQ(dir.Read("ACTIVITY.LOG"), kLog);
  }
}

// A lock that cannot be taken at all (a file system without locks, a lock file that no run of
// this user made) leaves the log whole: the bulletins are written, the trim is not, and the run
// says why; a run that does not trim needs no lock.
TEST(BadInputTest, RunLockThatCannotBeTakenLeavesTheLogWhole) {
  RunOptions no_locks;
  no_locks.failing_syscalls = {{SYS_flock, ENOLCK}};
  auto not_trimmed = [](const std::string& reason) {
    return "Log not trimmed: the run lock of ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock) cannot be "
           "taken: " +
           reason + "; nothing was dropped";
  };
  const BadInputCase cases[] = {
      {.name = "no locks on the file system",
       .files = Board(kTrimIni),
       .limits = no_locks,
       .line = not_trimmed("the file system gives no locks"),
       .added = {"PCH.BBS"}},
      {.name = "no locks on the file system, checked",
       .files = Board(kTrimIni),
       .args = {"--check"},
       .limits = no_locks,
       .line = "Problem: the run lock of LogFile=ACTIVITY.LOG (.ACTIVITY.LOG.kavlor-lock): "
               "cannot be taken: the file system gives no locks; the log would not be trimmed"},
      {.name = "no locks on the file system, trimming off",
       .files = Board(kIni),
       .limits = no_locks,
       .exit_status = 0,
       .line = "Creating 'Previous Caller History' (PCH.BBS) ... done.",
       .added = {"PCH.BBS"}},
      {.name = "the lock file is a symbolic link",
       .files = Board(kTrimIni, {{"NOTES.TXT", "the sysop's notes\r\n"},
                                 {.name = kLockFile, .link_to = "NOTES.TXT"}}),
       .line = not_trimmed("the lock file is a symbolic link"),
       .added = {"PCH.BBS"}},
      {.name = "the lock file belongs to another user",
       .files = Board(kTrimIni, {{.name = kLockFile, .planted = true}}),
       .line = not_trimmed("the lock file belongs to another user"),
       .added = {"PCH.BBS"}},
      {.name = "the lock file is a directory",
       .files = Board(kTrimIni, {{.name = kLockFile + "/"}}),
       .line = not_trimmed("the lock file is no regular file"),
       .added = {"PCH.BBS"}},
  };
  for (const BadInputCase& c : cases) CheckRun(c, std::nullopt);
}

// Only what a run makes is removed as a leftover: not a name of nearly that form, a link, or
// another user's file in a directory that many users share.
TEST(BadInputTest, LeftoversOfOthersAreLeftAlone) {
  TempDir dir;
  dir.Write("KAVLOR.INI", Ini("ACTIVITY.LOG", "PCH.BBS", kTrimOn));
  dir.Write("ACTIVITY.LOG", kLog);
  dir.Write("NOTES.TXT", "the sysop's notes\r\n");
  dir.Write(".PCH.BBS.kavlor-1f2e-00c0ffee00c0ffee", "half written\r\n");
  const std::vector<std::string> kept = {
      ".ACTIVITY.LOG.kavlor-notes",
      ".ACTIVITY.LOG.kavlor-77-fedcba98765432100",
      ".PCH.BBS.kavlor-mine",
      ".PCH.BBS.kavlor-1f2e-0123456789abcdef",
      ".ACTIVITY.LOG.kavlor-77-0123456789abcdef",
  };
  dir.Write(kept[0], "the sysop's own\r\n");
  dir.Write(kept[1], "one digit too many\r\n");
  dir.Write(kept[2], "another user's\r\n");
  fs::create_symlink("NOTES.TXT", dir.path() / kept[3]);
  dir.Write(kept[4], "another user's, of the exact form\r\n");
  ASSERT_EQ(lchown(dir.File(kept[2]).c_str(), kPlanter, kPlanter), 0);
  ASSERT_EQ(lchown(dir.File(kept[4]).c_str(), kPlanter, kPlanter), 0);
  fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
  const Tree before = Snapshot(dir.path());
  ProcessResult result = RunProcess(KavlorBinary(), {}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  const Tree after = Snapshot(dir.path());
  EXPECT_EQ(after.count(".PCH.BBS.kavlor-1f2e-00c0ffee00c0ffee"), 0u);
  for (const std::string& name : kept) {
    // The snapshot names a link by its target, so the link is looked at itself.
    if (name == kept[3]) continue;
    EXPECT_TRUE(after.count(name) == 1 && after.at(name) == before.at(name)) << name;
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / kept[3]));
  EXPECT_EQ(fs::read_symlink(dir.path() / kept[3]), "NOTES.TXT");
  EXPECT_EQ(dir.Read("NOTES.TXT"), "the sysop's notes\r\n");
}

// A path past the system's limit on a whole path says so, not that the disk failed.
TEST(BadInputTest, PathLongerThanTheSystemAllows) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kIni);
  dir.Write("ACTIVITY.LOG", kLog);
  // Made one directory at a time, since the whole path is too long for any single call.
  std::string dos;
  int parent = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int depth = 0; depth < 400 && parent >= 0; ++depth) {
    mkdirat(parent, "abcdefghij", 0755);
    int child = openat(parent, "abcdefghij", O_RDONLY | O_DIRECTORY);
    close(parent);
    parent = child;
    dos += "ABCDEFGHIJ\\";
  }
  ASSERT_GE(parent, 0);
  close(parent);
  for (const char* key : {"LogFile", "OutputFile"}) {
    SCOPED_TRACE(key);
    std::string path = dos + (std::string(key) == "LogFile" ? "ACTIVITY.LOG" : "PCH.BBS");
    dir.Write("LONG.INI",
              std::string(key) == "LogFile" ? Ini(path, "PCH.BBS") : Ini("ACTIVITY.LOG", path));
    ProcessResult result = RunProcess(KavlorBinary(), {"LONG.INI"}, dir.path());
    EXPECT_EQ(result.exit_status, 2) << result.output;
    EXPECT_NE(result.output.find("\nBad file name (too long for the system) while listing the "
                                 "directory to look for " +
                                 path + "\n"),
              std::string::npos)
        << result.output;
  }
  // The whole tree goes one directory at a time too.
  for (int depth = 400; depth > 0; --depth) {
    std::string path = dir.path().string();
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    for (int step = 1; step < depth && fd >= 0; ++step) {
      int child = openat(fd, "abcdefghij", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = child;
    }
    if (fd >= 0) {
      unlinkat(fd, "abcdefghij", AT_REMOVEDIR);
      close(fd);
    }
  }
}
#endif

TEST(BadInputTest, TooManyFilesWhenNoHandleIsLeftForTheTrimFile) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
  if (!kPosixHost) GTEST_SKIP() << "the handle limit is RLIMIT_NOFILE, a POSIX resource limit";
  RunOptions one_free;
  // Standard input, output and error, and two more: the run's lock and the log take them.
  one_free.open_files_limit = 5;
  CheckRun({.name = "trimming on",
            .files = Board(kTrimIni),
            .limits = one_free,
            .line = "Too many files while creating the trimmed copy of ACTIVITY.LOG",
            .added = {"PCH.BBS"}},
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

TEST(BadInputTest, TrimWritesNothingBesideAnIniOnAnotherFileSystem) {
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
  // Nothing of the trim stands beside the INI, and no copy is left beside the log.
  EXPECT_EQ(Names(Snapshot(conf.path())), std::set<std::string>{"KAVLOR.INI"});
  EXPECT_EQ(Names(Snapshot(logs.path())),
            (std::set<std::string>{kLockFile, "ACTIVITY.LOG", "PCH.BBS"}));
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
  after.erase(kLockFile);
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

#ifndef _WIN32
// Processes started in the background (fork) and signals are POSIX.
// A run of the binary started in the background, its output going to a file.
class BackgroundRun {
 public:
  // Starts program in cwd, with wait_seconds as the longest wait for other programs.
  BackgroundRun(const std::string& program, const fs::path& cwd, const std::string& wait_seconds)
      : output_(cwd.parent_path() /
                (cwd.filename().string() + "-" + std::to_string(counter_++) + ".out")) {
    pid_ = fork();
    if (pid_ != 0) return;
    int null_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd < 0 || out_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(out_fd, 2) < 0 || chdir(cwd.c_str()) != 0 ||
        setenv("KAVLOR_WAIT_SECONDS", wait_seconds.c_str(), 1) != 0) {
      _exit(127);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ~BackgroundRun() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove(output_, ignored);
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Waits for the run to end and gives its exit status and output.
  ProcessResult Wait() {
    ProcessResult result;
    int status = 0;
    waitpid(pid_, &status, 0);
    done_ = true;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = ReadFileBytes(output_);
    return result;
  }

 private:
  static inline int counter_ = 0;
  fs::path output_;
  pid_t pid_ = -1;
  bool done_ = false;
};

// The line a node appends as its n-th.
std::string NodeLine(int n) { return "NODE 2 EVENT " + std::to_string(100000 + n) + "\r\n"; }

// A BBS node in a child process that appends `lines` lines to log, opening it, writing one
// line and closing it again for each, a little apart.
pid_t StartNode(const fs::path& log, int lines, std::chrono::microseconds apart) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (int n = 0; n < lines; ++n) {
    int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    std::string line = NodeLine(n);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      _exit(1);
    }
    close(fd);
    std::this_thread::sleep_for(apart);
  }
  _exit(0);
}

// How often each of a node's `lines` lines stands in log, by the number of lines standing so
// many times: {1: lines} when every one stands once.
std::map<int, int> NodeLineCounts(const std::string& log, int lines) {
  std::map<int, int> times;
  for (int n = 0; n < lines; ++n) {
    const std::string line = NodeLine(n);
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++count;
    }
    ++times[count];
  }
  return times;
}

// An old log of about 8 MB ahead of kLog, so that a trim takes long enough for runs to meet.
std::string LongLog() {
  std::string log;
  const std::string old = Session("LONG GONE CALLER", LogDate(60));
  while (log.size() < 8 * 1024 * 1024) log += old;
  return log + kLog;
}

// Two runs started together over one log while a node appends to it: the second waits for
// the first, and every line of the node stands in the log once.
TEST(BadInputTest, TwoRunsAtOnceLoseAndDoubleNoLine) {
  constexpr int kRounds = 3;
  constexpr int kLines = 600;
  const std::string long_log = LongLog();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    dir.Write("KAVLOR.INI", kTrimIni);
    dir.Write("ACTIVITY.LOG", long_log);
    pid_t node = StartNode(dir.path() / "ACTIVITY.LOG", kLines, std::chrono::microseconds(500));
    BackgroundRun first(KavlorBinary(), dir.path(), "5");
    BackgroundRun second(KavlorBinary(), dir.path(), "5");
    ProcessResult one = first.Wait();
    ProcessResult two = second.Wait();
    int status = 0;
    ASSERT_EQ(waitpid(node, &status, 0), node);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the node failed";
    EXPECT_EQ(one.exit_status, 0) << one.output;
    EXPECT_EQ(two.exit_status, 0) << two.output;
    std::string log = dir.Read("ACTIVITY.LOG");
    EXPECT_EQ(log.rfind(kSeparatorLine + "NEW CALLER ONE logged on", 0), 0u)
        << "the log starts with its first recent session";
    EXPECT_EQ(NodeLineCounts(log, kLines), (std::map<int, int>{{1, kLines}}));
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::set<std::string>{kLockFile, "ACTIVITY.LOG", "KAVLOR.INI", "PCH.BBS"}));
  }
}

// A BBS node in a child process that keeps the log open from the start, appending `lines` of
// its lines over `hold`, and then closes it; it has the log open once the constructor returns.
class NodeHoldingTheLog {
 public:
  NodeHoldingTheLog(const fs::path& log, int lines, std::chrono::milliseconds hold) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      int fd = open(log.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || write(ready[1], "x", 1) != 1) _exit(1);
      close(ready[1]);
      for (int n = 0; n < lines; ++n) {
        std::this_thread::sleep_for(hold / lines);
        std::string line = NodeLine(n);
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
      }
      close(fd);
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) throw std::runtime_error("the node did not start");
    close(ready[0]);
  }
  ~NodeHoldingTheLog() { Wait(); }
  pid_t pid() const { return pid_; }
  NodeHoldingTheLog(const NodeHoldingTheLog&) = delete;
  NodeHoldingTheLog& operator=(const NodeHoldingTheLog&) = delete;

  // Waits for the node to write its last line; true when it wrote them all.
  bool Wait() {
    if (pid_ <= 0) return ok_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok_;
  }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// A node that keeps the log open would write into the old log after the switch, so the trim
// waits for it to close the log, and leaves the log whole when it does not in time.
TEST(BadInputTest, NodeHoldingTheLogOpenLosesNoLine) {
  constexpr int kLines = 40;
  const struct {
    const char* name;
    std::chrono::milliseconds hold;
    const char* wait_seconds;
    int exit_status;
    std::string line;
    bool trimmed;
  } cases[] = {
      {"the node closes the log within the wait", std::chrono::milliseconds(1000), "5", 0,
       "Trimming the log file ... done.", true},
      {"the node keeps the log open past the wait", std::chrono::milliseconds(2500), "0.5", 2,
       "Log not trimmed: ACTIVITY.LOG is held open by another program (a node still on line?)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("KAVLOR.INI", kTrimIni);
    dir.Write("ACTIVITY.LOG", kLog);
    NodeHoldingTheLog node(dir.path() / "ACTIVITY.LOG", kLines, c.hold);
    const pid_t node_pid = node.pid();
    BackgroundRun run(KavlorBinary(), dir.path(), c.wait_seconds);
    ProcessResult result = run.Wait();
    ASSERT_TRUE(node.Wait()) << "the node failed";
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    // The process table names the writer where it shows it.
    std::string named = c.trimmed ? "\n" : ": process " + std::to_string(node_pid) + " (";
    EXPECT_NE(result.output.find("\n" + c.line + named), std::string::npos) << result.output;
    std::string log = dir.Read("ACTIVITY.LOG");
    const std::string& kept = c.trimmed ? kRecentSessions : kLog;
    EXPECT_EQ(log.substr(0, kept.size()), kept);
    EXPECT_EQ(NodeLineCounts(log, kLines), (std::map<int, int>{{1, kLines}}));
    // The bulletins come before the trim, so they are written either way.
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::set<std::string>{kLockFile, "ACTIVITY.LOG", "KAVLOR.INI", "PCH.BBS"}));
  }
}

// A run that waits for a node holding the log open holds the log's lock meanwhile; a second
// run of another INI over the same log waits for it, then stops before writing anything.
TEST(BadInputTest, SecondRunOverALockedLogWritesNothing) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kTrimIni);
  dir.Write("OTHER.INI", Ini("ACTIVITY.LOG", "OTHER.BBS", kTrimOn));
  dir.Write("ACTIVITY.LOG", kLog);
  NodeHoldingTheLog node(dir.path() / "ACTIVITY.LOG", 30, std::chrono::milliseconds(3000));
  BackgroundRun first(KavlorBinary(), dir.path(), "2");
  // The second run starts once the first one holds the lock, as a check of it tells.
  const std::string log = (dir.path() / "ACTIVITY.LOG").generic_string();
  while (RunLock::Probe(log).kind != LockState::Kind::kHeldByRun) std::this_thread::yield();
  ProcessResult second = [&] {
    setenv("KAVLOR_WAIT_SECONDS", "0.3", 1);
    ProcessResult result = RunProcess(KavlorBinary(), {"OTHER.INI"}, dir.path());
    unsetenv("KAVLOR_WAIT_SECONDS");
    return result;
  }();
  EXPECT_EQ(second.exit_status, 2) << second.output;
  EXPECT_NE(
      second.output.find("\nAnother Kavlor run is working on ACTIVITY.LOG; nothing was written\n"),
      std::string::npos)
      << second.output;
  EXPECT_FALSE(fs::exists(dir.path() / "OTHER.BBS"));
  first.Wait();
  ASSERT_TRUE(node.Wait());
}

#endif

}  // namespace
}  // namespace kavlor::testing
