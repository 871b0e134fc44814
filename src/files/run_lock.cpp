#include "files/run_lock.h"

#include <cstdlib>
#include <thread>

#include "files/file_fault.h"
#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {
constexpr auto kDefaultWait = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// What a lock file holds at most: a process number and a line end.
constexpr std::size_t kLargestContent = 32;
// How often in a row a lock file may turn out to be replaced before the run gives up on it.
constexpr int kMostReplacements = 8;

void (*wait_check)() = nullptr;

using Kind = LockState::Kind;

// Why a lock file could not be opened or locked, in a few words.
std::string ReasonOf(FsError error, FileOp op, const std::string& path) {
  if (error == FsError::kUnsupported || error == FsError::kNoLocks) {
    return "the file system gives no locks";
  }
  return std::string(FaultMessage(op, error, path));
}

// The process number that a lock file holds, or 0.
std::uint64_t RecordedProcess(FileSystem& fs, FileHandle file) {
  char bytes[kLargestContent];
  std::size_t got = 0;
  if (fs.ReadAt(file, 0, bytes, sizeof bytes, got) != FsError::kNone) return 0;
  std::uint64_t process = 0;
  for (std::size_t i = 0; i < got && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    process = process * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
  }
  return process;
}

// Tells a Kavlor run that holds the lock file at path from another program; file is the open
// lock file, or invalid when it could not be opened at all.
LockState HeldState(FileSystem& fs, FileHandle file, const std::string& path) {
  LockState state{Kind::kHeldByOther, path, {}, {}};
  // A Kavlor run shares the file for reading while it holds it; a program that does not is no
  // Kavlor run.
  if (!file.valid()) return state;
  std::uint64_t recorded = RecordedProcess(fs, file);
  std::uint64_t holder = 0;
  std::string program;
  if (fs.LockHolder(file, holder, program) == FsError::kNone && holder != 0) {
    if (holder == recorded) state.kind = Kind::kHeldByRun;
    state.holder =
        (program.empty() ? "" : program + " ") + "(process " + std::to_string(holder) + ")";
    return state;
  }
  // Without a system that names the holder, a run that recorded itself and still runs holds it.
  if (recorded != 0 && ProcessRunning(recorded)) state.kind = Kind::kHeldByRun;
  return state;
}

}  // namespace

std::chrono::milliseconds LongestWait() {
  const char* seconds = std::getenv("KAVLOR_WAIT_SECONDS");
  if (seconds == nullptr || *seconds == '\0') return kDefaultWait;
  char* end = nullptr;
  double value = std::strtod(seconds, &end);
  if (*end != '\0' || !(value >= 0) || value > 3600) return kDefaultWait;
  return std::chrono::milliseconds(static_cast<long long>(value * 1000));
}

void SetWaitCheck(void (*check)()) { wait_check = check; }

void PauseInWait() {
  if (wait_check != nullptr) wait_check();
  std::this_thread::sleep_for(kPollInterval);
  if (wait_check != nullptr) wait_check();
}

std::string LockPathOf(const std::string& log) {
  std::string parent = ParentOf(log);
  std::string directory = parent == "." ? "" : parent == "/" ? "/" : parent + "/";
  // Cut as the other hidden names beside the log are, so that the name fits the file system.
  return directory + "." + NameOf(log).substr(0, 200) + ".kavlor-lock";
}

RunLock::~RunLock() {
  if (file_.valid()) CurrentFileSystem().Close(file_);
}

LockState RunLock::TryOnce(const std::string& log, bool create) {
  for (int replaced_times = 0;; ++replaced_times) {
    bool replaced = false;
    LockState state = TryFile(log, create, replaced);
    if (!replaced) return state;
    if (replaced_times + 1 == kMostReplacements) {
      return {Kind::kNotTaken, state.lock_path, {}, "the lock file keeps being replaced"};
    }
  }
}

LockState RunLock::TryFile(const std::string& log, bool create, bool& replaced) {
  FileSystem& fs = CurrentFileSystem();
  const std::string path = LockPathOf(log);
  LockState state{Kind::kTaken, path, {}, {}};
  // Only this user's runs may open a lock file of mode 0600; a link planted in its place is
  // never followed.
  unsigned flags = kOpenRead | kOpenNoFollow | kOpenNonBlocking;
  if (create) flags |= kOpenWrite | kOpenCreate;
  FileHandle file;
  FsError error = fs.Open(path, flags, 0600, file);
  if (error == FsError::kTooManyOpen) Fail(msg::kTooManyFiles, "locking " + log);
  if (error == FsError::kNotFound && !create) {
    // No one holds a lock file that is not there; whether the file system gives locks at all
    // shows on the log's directory, where the system can lock one (never on the log, which
    // the BBS must stay free to open).
    FileHandle probe;
    if (fs.Open(ParentOf(log), kOpenRead | kOpenNonBlocking, 0, probe) != FsError::kNone) {
      return state;
    }
    bool taken = false;
    FsError lock_error = fs.TryLock(probe, taken);
    fs.Close(probe);
    if (lock_error == FsError::kNoLocks) {
      return {Kind::kNotTaken, path, {}, ReasonOf(lock_error, FileOp::kTransfer, path)};
    }
    return state;
  }
  if (error == FsError::kNotFound || error == FsError::kNotADirectory) {
    // Without the directory there is no log either; the scan reports it.
    state.kind = Kind::kNothingToLock;
    return state;
  }
  if (error == FsError::kBusy) {
    // A system where an open file excludes others: another program has it.
    FileHandle reading;
    bool readable = fs.Open(path, kOpenRead | kOpenNoFollow, 0, reading) == FsError::kNone;
    LockState held = HeldState(fs, readable ? reading : FileHandle{}, path);
    if (readable) fs.Close(reading);
    return held;
  }
  if (error == FsError::kLinkLoop) {
    return {Kind::kNotTaken, path, {}, "the lock file is a symbolic link"};
  }
  if (error == FsError::kIsADirectory) {
    return {Kind::kNotTaken, path, {}, "the lock file is no regular file"};
  }
  if (error != FsError::kNone) {
    return {Kind::kNotTaken, path, {}, ReasonOf(error, FileOp::kOpenForWriting, path)};
  }
  auto refuse = [&](std::string reason) {
    fs.Close(file);
    return LockState{Kind::kNotTaken, path, {}, std::move(reason)};
  };
  FileInfo info;
  if (FsError stat_error = fs.Stat(file, info); stat_error != FsError::kNone) {
    return refuse(ReasonOf(stat_error, FileOp::kTransfer, path));
  }
  if (info.kind != FileInfo::Kind::kRegular) return refuse("the lock file is no regular file");
  if (info.owner != fs.ProcessUser()) return refuse("the lock file belongs to another user");
  // A second name would let this run write over a file that some program keeps elsewhere.
  if (info.links > 1) return refuse("the lock file has more than one name");
  bool taken = false;
  if (FsError lock_error = fs.TryLock(file, taken); lock_error != FsError::kNone) {
    return refuse(ReasonOf(lock_error, FileOp::kTransfer, path));
  }
  if (!taken) {
    LockState held = HeldState(fs, file, path);
    fs.Close(file);
    return held;
  }
  if (!create) {
    fs.Close(file);
    return state;
  }
  // A lock file removed or replaced after it was opened holds off no run that opens its name.
  FileInfo now;
  if (fs.Stat(path, false, now) != FsError::kNone || now.device != info.device ||
      now.file_id != info.file_id) {
    fs.Close(file);
    replaced = true;
    return state;
  }
  // The process number tells a run that waits for this one that a Kavlor run holds the lock.
  std::string content = std::to_string(ProcessNumber()) + "\n";
  if (fs.Truncate(file, 0) == FsError::kNone) WriteAll(fs, file, content);
  file_ = file;
  return state;
}

LockState RunLock::Take(const std::string& log, std::chrono::milliseconds wait,
                        const std::function<void()>& waiting) {
  auto give_up = std::chrono::steady_clock::now() + wait;
  bool waited = false;
  for (;;) {
    LockState state = TryOnce(log, true);
    if (state.kind != Kind::kHeldByRun && state.kind != Kind::kHeldByOther) return state;
    if (std::chrono::steady_clock::now() >= give_up) return state;
    if (!waited && waiting) waiting();
    waited = true;
    PauseInWait();
  }
}

LockState RunLock::Probe(const std::string& log) {
  RunLock probe;
  return probe.TryOnce(log, false);
}

}  // namespace kavlor
