#include "maint/log_replace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/status_line.h"
#include "files/atomic_replace.h"
#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/host_files.h"
#include "files/run_lock.h"
#include "text/failure.h"

namespace kavlor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWriterPollInterval = std::chrono::milliseconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr auto kLeaseBurst = std::chrono::milliseconds(2);
// A node that looked the log's name up just before the rename opens the old file a moment
// later; the old log's lease is kept that long, so that the lease holds its open up too.
constexpr auto kSettleTime = std::chrono::milliseconds(20);
// How long the nodes that the old log's lease held up are given to write their lines into it
// and close it, while the new log's lease holds every other node up.
constexpr auto kLongestTail = std::chrono::milliseconds(2000);
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint32_t kOwnerWrite = 0200;
// The mark of the name under which the old log stays until its last bytes are in the new one.
constexpr std::string_view kRecoveryMark = ".kavlor-rest-";

// Ends the run with the message for a failed step of trimming.
[[noreturn]] void FailWith(FsError error) { Fail(FaultMessage(FileOp::kTrim, error)); }

// Ends the run when a step of trimming failed.
void Check(FsError error) {
  if (error != FsError::kNone) FailWith(error);
}

// What is known of an open file.
FileInfo InfoOf(FileHandle file) {
  FileInfo info;
  Check(CurrentFileSystem().Stat(file, info));
  return info;
}

// The current length of an open file.
std::uint64_t SizeOf(FileHandle file) { return InfoOf(file).size; }

// Reads a file by offset, without a file position of its own.
class HandleSource : public ByteSource {
 public:
  explicit HandleSource(FileHandle file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t n) override {
    std::size_t got = ReadAt(position_, buffer, n);
    position_ += got;
    return got;
  }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    std::size_t got = 0;
    Check(CurrentFileSystem().ReadAt(file_, offset, buffer, n, got));
    return got;
  }

 private:
  FileHandle file_;
  std::uint64_t position_ = 0;
};

// Writes to a file opened for appending: every write lands at the file's end.
class AppendSink : public ByteSink {
 public:
  explicit AppendSink(FileHandle file) : file_(file) {}
  void Write(std::string_view bytes) override {
    Check(WriteAll(CurrentFileSystem(), file_, bytes));
  }

 private:
  FileHandle file_;
};

// A file this process holds open, closed when it goes.
class OpenHandle {
 public:
  OpenHandle() = default;
  explicit OpenHandle(FileHandle file) : file_(file) {}
  ~OpenHandle() {
    if (file_.valid()) CurrentFileSystem().Close(file_);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  FileHandle get() const { return file_; }

 private:
  FileHandle file_;
};

// A new log that this process made beside the log, removed unless it became the log.
class NewLog {
 public:
  NewLog() = default;
  ~NewLog() {
    if (!file_.valid()) return;
    CurrentFileSystem().Close(file_);
    if (!became_log_) CurrentFileSystem().Remove(path_);
  }
  NewLog(const NewLog&) = delete;
  NewLog& operator=(const NewLog&) = delete;
  // Creates it beside target.
  void Create(const std::string& target) {
    FsError error = CreateBeside(target, kOpenRead | kOpenWrite | kOpenAppend, 0600, file_, path_);
    if (error != FsError::kNone) Fail(FaultMessage(FileOp::kOpenForWriting, error, target));
  }
  FileHandle handle() const { return file_; }
  const std::string& path() const { return path_; }
  void BecameLog() { became_log_ = true; }

 private:
  FileHandle file_;
  std::string path_;
  bool became_log_ = false;
};

// A lease that this process holds on an open file, ended when it goes.
class Lease {
 public:
  Lease() = default;
  ~Lease() { End(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  void Held(FileHandle file) { file_ = file; }
  // Ends the lease, if it is held; the nodes it held up go on.
  void End() {
    if (!file_.valid()) return;
    CurrentFileSystem().EndLease(std::exchange(file_, FileHandle{}));
  }

 private:
  FileHandle file_;
};

// Ends the run when a signal asked for it: a wait never holds an interruption up.
void StopWhenInterrupted() {
  if (InterruptRequested()) EndInterrupted();
}

// Gives the new log the old one's owner, group and permission bits. A log that the BBS runs
// under another user must stay writable for it, so without its owner it is not replaced.
void KeepOwnerAndMode(FileHandle file, const FileInfo& log, std::string_view log_file) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo now = InfoOf(file);
  if ((now.owner != log.owner || now.group != log.group) &&
      fs.SetOwner(file, log.owner, log.group) != FsError::kNone) {
    throw RunEnded::Failure(
        "Log not replaced: cannot give the trimmed log the owner and group of " +
            std::string(log_file),
        {});
  }
  Check(fs.SetPermissions(file, log.permissions));
}

// Ends the run: whether a program writes the log cannot be told, so it is not switched.
[[noreturn]] void CannotTell(std::string_view log_file, FsError error) {
  std::string why = error == FsError::kAccessDenied
                        ? "only a run as its owner or as root may take the lease that tells"
                        : "its file system gives no file leases";
  throw RunEnded::Failure("Log not trimmed: cannot tell whether a program writes " +
                              std::string(log_file) + " (" + why + "); nothing was dropped",
                          {});
}

// Ends the run: a program still holds the log open for writing.
[[noreturn]] void HeldOpen(std::string_view log_file, FileHandle log) {
  std::string text = "Log not trimmed: " + std::string(log_file) +
                     " is held open by another program (a node still on line?)";
  std::vector<std::string> writers = CurrentFileSystem().Writers(log);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    text += (i == 0 ? (writers.size() == 1 ? ": process " : ": processes ") : ", ") + writers[i];
  }
  throw RunEnded::Failure(text, {});
}

// Carries the bytes of the file that a switch replaces into the new log.
struct Carry {
  // Takes in the old file's bytes up to size; `final` once no program writes it.
  std::function<void(ByteSource& old, std::uint64_t size, ByteSink& out, bool final)> take_in;
  // The offset of the old file up to which every byte is taken in or left out for good.
  std::function<std::uint64_t()> taken_to;
};

// One switch of a new log for the log.
struct Switch {
  std::string_view log_file;  // as the settings name it
  std::string target;         // the host path of the log's file
  FileHandle old_file;        // the log as it stands, open for reading only
  FileInfo old_info;
  FileHandle new_file;  // the new log, open for appending and held by this process alone
  std::string new_path;
  std::function<void()> became_log;  // tells the new log's owner that it is the log now
  Carry carry;
};

// The name that keeps the old log reachable while its last bytes are not in the new log: its
// bytes from `from` on belong in the new log at offset `at`, before the lines written after.
// A name that a recovery name left by an earlier run already has takes a third number.
std::string RecoveryName(const std::string& target, std::uint64_t at, std::uint64_t from,
                         unsigned taken = 0) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%llx-%llx", static_cast<unsigned long long>(at),
                static_cast<unsigned long long>(from));
  if (taken > 0) {
    std::size_t length = std::strlen(numbers);
    std::snprintf(numbers + length, sizeof numbers - length, "-%x", taken);
  }
  std::string parent = ParentOf(target);
  std::string directory = parent == "." ? "" : parent == "/" ? "/" : parent + "/";
  return directory + "." + NameOf(target).substr(0, 200) + std::string(kRecoveryMark) + numbers;
}

// Waits until no program holds the old log open for writing and leases it, keeping the copy up
// with the log meanwhile; ends the run where that cannot be proved or a signal comes.
void LeaseOldLog(const Switch& s, Lease& lease, ByteSource& old_log, ByteSink& out) {
  FileSystem& fs = CurrentFileSystem();
  Clock::time_point give_up = Clock::now() + LongestWait();
  for (;;) {
    // Nodes that log line by line hold the log for a moment per line; a burst of tries finds
    // the moment between two of their lines.
    Clock::time_point burst_end = Clock::now() + kLeaseBurst;
    do {
      bool taken = false;
      if (FsError error = fs.TakeLease(s.old_file, false, taken); error != FsError::kNone) {
        CannotTell(s.log_file, error);
      }
      if (taken) {
        lease.Held(s.old_file);
        return;
      }
      std::this_thread::yield();
    } while (Clock::now() < burst_end);
    StopWhenInterrupted();
    if (Clock::now() >= give_up) HeldOpen(s.log_file, s.old_file);
    s.carry.take_in(old_log, SizeOf(s.old_file), out, false);
    std::this_thread::sleep_for(kWriterPollInterval);
  }
}

// Waits, up to kLongestTail, for the nodes that the old log's lease held up to write into it
// and close it, and takes what they wrote into the new log; false when one holds it still.
bool TakeInTail(const Switch& s, ByteSource& old_log, ByteSink& out) {
  FileSystem& fs = CurrentFileSystem();
  Clock::time_point give_up = Clock::now() + kLongestTail;
  bool closed = false;
  while (!closed) {
    bool taken = false;
    FsError error = fs.TakeLease(s.old_file, false, taken);
    if (error == FsError::kNone && taken) {
      fs.EndLease(s.old_file);
      closed = true;
    } else if (error != FsError::kNone || Clock::now() >= give_up) {
      break;
    } else {
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  s.carry.take_in(old_log, SizeOf(s.old_file), out, true);
  Check(fs.Sync(s.new_file));
  return closed;
}

// Puts the new log in the place of the old one. The new log is brought up to date and synced
// while nodes go on; then, with the old log leased (no node writes it) and the new one leased
// (no node can open it), the last bytes are taken in and the new log renamed over the old.
// A node that opened the old log meanwhile was held up: once that lease ends it writes its
// line there, and that line is taken in while the new log's lease still holds every node up,
// so it stands before anything a node writes into the new log. Returns what went wrong after
// the rename, "" when nothing did.
std::string SwitchLogs(Switch& s) {
  FileSystem& fs = CurrentFileSystem();
  HandleSource old_log(s.old_file);
  AppendSink out(s.new_file);
  s.carry.take_in(old_log, SizeOf(s.old_file), out, false);
  // Most of the new log reaches the disk before any node is held up.
  Check(fs.Sync(s.new_file));
  KeepOwnerAndMode(s.new_file, s.old_info, s.log_file);

  Lease old_lease;
  LeaseOldLog(s, old_lease, old_log, out);
  Lease new_lease;
  bool taken = false;
  FsError error = fs.TakeLease(s.new_file, true, taken);
  if (error != FsError::kNone || !taken) {
    CannotTell(s.log_file, error == FsError::kNone ? FsError::kUnsupported : error);
  }
  new_lease.Held(s.new_file);
  s.carry.take_in(old_log, SizeOf(s.old_file), out, true);

  // The old log keeps a name until its last bytes are in the new one; a system without
  // hard links switches without it.
  const std::uint64_t at = SizeOf(s.new_file);
  std::string record;
  FsError linked = FsError::kExists;
  for (unsigned other = 0; linked == FsError::kExists && other < 100; ++other) {
    record = RecoveryName(s.target, at, s.carry.taken_to(), other);
    linked = fs.Link(s.target, record);
  }
  if (linked != FsError::kNone && linked != FsError::kUnsupported &&
      linked != FsError::kAccessDenied) {
    FailWith(linked);
  }
  bool has_record = linked == FsError::kNone;
  FileHandle new_file = s.new_file;
  PlaceFault fault = PutInPlace(new_file, s.new_path, s.target, true);
  bool renamed = fault.error == FsError::kNone || fault.step == PlaceStep::kSyncDirectory;
  if (!renamed) {
    if (has_record) fs.Remove(record);
    if (fault.error == FsError::kBusy && fault.step == PlaceStep::kRename) {
      // Windows: a program holds the log open without letting it be replaced.
      throw RunEnded::Failure(
          "Log not trimmed: " + std::string(s.log_file) + " is in use by another program", {});
    }
    Fail(FaultMessage(fault.step == PlaceStep::kRename ? FileOp::kTrimRename : FileOp::kTrim,
                      fault.error));
  }
  s.became_log();

  // From the rename on, the old log's last bytes are only in the new one once taken in, so
  // that runs whatever failed before it.
  std::string problem;
  if (fault.error != FsError::kNone) {
    problem = std::string(FaultMessage(FileOp::kTrim, fault.error)) +
              " while writing the directory of " + std::string(s.log_file) + " to the disk";
  }
  bool whole = true;
  try {
    std::this_thread::sleep_for(kSettleTime);
    bool broken = true;
    if (fs.LeaseBroken(s.old_file, broken) != FsError::kNone) broken = true;
    old_lease.End();
    if (broken) whole = TakeInTail(s, old_log, out);
  } catch (const RunEnded& end) {
    whole = false;
    if (problem.empty()) {
      problem = end.message() + " while taking in the lines written into the old " +
                std::string(s.log_file) + " during the switch";
    }
  }
  new_lease.End();
  if (has_record && whole) {
    fs.Remove(record);
    fs.SyncDirectory(ParentOf(s.target));
  } else if (has_record && problem.empty()) {
    // The old log's further bytes belong after what was taken in; the next run puts them there.
    FileInfo info;
    std::uint64_t now_at = 0;
    bool known = true;
    try {
      now_at = SizeOf(s.new_file);
    } catch (const RunEnded&) {
      known = false;
    }
    std::string later = RecoveryName(s.target, now_at, s.carry.taken_to());
    for (unsigned other = 1;
         known && later != record && fs.Stat(later, false, info) == FsError::kNone && other < 100;
         ++other) {
      later = RecoveryName(s.target, now_at, s.carry.taken_to(), other);
    }
    if (!known || (later != record && fs.Rename(record, later, false) != FsError::kNone)) {
      problem = "the lines written into the old " + std::string(s.log_file) +
                " after the switch may be missing";
    } else {
      fs.SyncDirectory(ParentOf(s.target));
      problem = "another program still holds the old " + std::string(s.log_file) +
                " open for writing; what it writes there is put back by the next run";
    }
  } else if (has_record) {
    problem += "; the old log's last lines are kept beside it for the next run";
  } else if (!whole && problem.empty()) {
    problem = "another program still holds the old " + std::string(s.log_file) +
              " open for writing; what it writes there now is lost";
  }
  return problem;
}

// Copies the bytes of source from `from` up to `to` to out.
void CopyBytes(ByteSource& source, std::uint64_t from, std::uint64_t to, ByteSink& out) {
  std::string chunk;
  while (from < to) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - from));
    chunk.resize(want);
    if (source.ReadAt(from, chunk.data(), want) != want) Fail(msg::kInputPastEnd);
    out.Write(chunk);
    from += want;
  }
}

// True when the n bytes of a from a_at are those of b from b_at.
bool SameBytes(ByteSource& a, std::uint64_t a_at, ByteSource& b, std::uint64_t b_at,
               std::uint64_t n) {
  std::string left(kChunk, '\0');
  std::string right(kChunk, '\0');
  for (std::uint64_t done = 0; done < n;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, n - done));
    if (a.ReadAt(a_at + done, left.data(), want) != want) return false;
    if (b.ReadAt(b_at + done, right.data(), want) != want) return false;
    if (left.compare(0, want, right, 0, want) != 0) return false;
    done += want;
  }
  return true;
}

// A recovery name found beside the log.
struct Record {
  std::string path;
  std::uint64_t at = 0;
  std::uint64_t from = 0;
};

// Reads a number of hexadecimal digits, the whole text; false when it is none.
bool HexNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return true;
}

// The recovery names beside target, the earliest switch first.
std::vector<Record> RecordsBeside(const std::string& target) {
  std::vector<std::string> names;
  if (CurrentFileSystem().List(ParentOf(target), names) != FsError::kNone) return {};
  std::string prefix = "." + NameOf(target).substr(0, 200) + std::string(kRecoveryMark);
  std::string parent = ParentOf(target);
  std::string directory = parent == "." ? "" : parent == "/" ? "/" : parent + "/";
  std::vector<Record> records;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix)) continue;
    std::string_view numbers = std::string_view(name).substr(prefix.size());
    std::size_t dash = numbers.find('-');
    std::size_t third = dash == std::string_view::npos ? dash : numbers.find('-', dash + 1);
    Record record{directory + name};
    std::uint64_t taken = 0;
    if (dash == std::string_view::npos || !HexNumber(numbers.substr(0, dash), record.at) ||
        !HexNumber(numbers.substr(dash + 1, third == std::string_view::npos ? std::string_view::npos
                                                                            : third - dash - 1),
                   record.from) ||
        (third != std::string_view::npos && !HexNumber(numbers.substr(third + 1), taken))) {
      continue;
    }
    records.push_back(std::move(record));
  }
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.at < b.at; });
  return records;
}

// Puts back what one recovery name keeps; true when it put any bytes back.
bool PutBack(const PathResolver& paths, const Record& record, std::string_view log_file,
             const std::string& target) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo kept;
  FileInfo log_info;
  if (fs.Stat(record.path, false, kept) != FsError::kNone ||
      kept.kind != FileInfo::Kind::kRegular || fs.Stat(target, true, log_info) != FsError::kNone) {
    return false;
  }
  // Only a file that this run's user or the log's owner made can be what a run left.
  if (kept.owner != fs.ProcessUser() && kept.owner != log_info.owner) return false;
  FileHandle old_handle;
  Check(fs.Open(record.path, kOpenRead | kOpenNoFollow, 0, old_handle));
  OpenHandle old_file(old_handle);
  HandleSource old_log(old_file.get());
  // The nodes that the ended run held up write their lines into the old log as it ends; its
  // last bytes are known once none of them holds it any more.
  Lease old_lease;
  Clock::time_point give_up = Clock::now() + kLongestTail;
  for (;;) {
    bool taken = false;
    FsError error = fs.TakeLease(old_file.get(), false, taken);
    if (error == FsError::kNone && taken) {
      old_lease.Held(old_file.get());
      break;
    }
    if (error != FsError::kNone) break;
    if (Clock::now() >= give_up) {
      throw RunEnded::Failure("Lines of " + std::string(log_file) +
                                  " that an interrupted trim had not yet put into it are kept in " +
                                  record.path + "; a program still writes that file",
                              {});
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  std::uint64_t old_size = SizeOf(old_file.get());
  auto done = [&] {
    fs.Remove(record.path);
    fs.SyncDirectory(ParentOf(target));
  };
  // The run ended before its switch: the log is still the file the name keeps.
  if (kept.device == log_info.device && kept.file_id == log_info.file_id) {
    done();
    return false;
  }
  if (old_size <= record.from) {
    done();
    return false;
  }
  InputFile log = InputFile::Open(paths, log_file);
  HandleSource current(log.handle());
  std::uint64_t size = SizeOf(log.handle());
  std::uint64_t missing = old_size - record.from;
  if (size < record.at) {
    throw RunEnded::Failure("Lines of " + std::string(log_file) +
                                " that an interrupted trim had not yet put into it are kept in " +
                                record.path + "; the log was shortened since, so they stay there",
                            {});
  }
  if (size - record.at >= missing && SameBytes(current, record.at, old_log, record.from, missing)) {
    done();
    return false;
  }
  NewLog new_log;
  new_log.Create(target);
  AppendSink out(new_log.handle());
  CopyBytes(current, 0, record.at, out);
  CopyBytes(old_log, record.from, old_size, out);
  std::uint64_t from = record.at;
  Switch s{log_file,
           target,
           log.handle(),
           InfoOf(log.handle()),
           new_log.handle(),
           new_log.path(),
           [&] { new_log.BecameLog(); },
           {[&](ByteSource& source, std::uint64_t end, ByteSink& sink, bool) {
              CopyBytes(source, from, end, sink);
              from = std::max(from, end);
            },
            [&] { return from; }}};
  std::string problem = SwitchLogs(s);
  done();
  if (!problem.empty()) throw RunEnded::Failure("Log put back together, but " + problem, {});
  return true;
}

}  // namespace

TrimOutcome ReplaceLog(TrimCopy& trim, const PathResolver& paths, std::string_view log_file,
                       const std::function<void(ByteSource& log)>& before_switch) {
  ScopedWhere where("trimming " + std::string(log_file));
  trim.ReportCopyFailure();
  InputFile log = InputFile::Open(paths, log_file);
  // A log reached through a symbolic link is replaced where the link points.
  std::string target = FollowLinks(log.host_path());
  FileInfo log_info = InfoOf(log.handle());
  // A log that its owner may not write is left alone, as deleting it would be refused.
  if ((log_info.permissions & kOwnerWrite) == 0) {
    Fail(FaultMessage(FileOp::kTrim, FsError::kAccessDenied));
  }
  HandleSource old_log(log.handle());
  std::uint64_t size = log_info.size;
  if (size < trim.handled_to()) {
    throw RunEnded::Failure(
        "Log not replaced: " + std::string(log_file) + " was shortened during the run", {});
  }
  FileHandle temp = trim.temp_handle();
  AppendSink temp_sink(temp);
  trim.TakeIn(old_log, size, temp_sink, false);
  // Lines the line rules could not tell apart would be dropped whole, recent ones too.
  if (trim.DropsBareLineFeed(old_log, size)) {
    throw RunEnded::Failure("Log not trimmed: " + std::string(log_file) +
                                " has lines that end with LF only; nothing was dropped",
                            {});
  }
  // A log without a recent session would keep nothing; it stays whole.
  if (!trim.copying()) {
    trim.Discard();
    return TrimOutcome::kKeptWhole;
  }
  if (before_switch) before_switch(old_log);

  Switch s{log_file,
           target,
           log.handle(),
           log_info,
           temp,
           trim.temp_host_path(),
           [&] { trim.TempBecameLog(); },
           {[&](ByteSource& source, std::uint64_t end, ByteSink& sink, bool final) {
              trim.TakeIn(source, end, sink, final);
            },
            [&] { return trim.handled_to(); }}};
  std::string problem = SwitchLogs(s);
  if (!problem.empty()) throw RunEnded::Failure("Log trimmed, but " + problem, {});
  return TrimOutcome::kTrimmed;
}

bool FinishInterruptedSwitch(const PathResolver& paths, std::string_view log_file) {
  ScopedWhere where("finishing an interrupted trim of " + std::string(log_file));
  std::string target = FollowLinks(HostPath(paths, log_file, PathUse::kOpen));
  bool put_back = false;
  for (const Record& record : RecordsBeside(target)) {
    if (PutBack(paths, record, log_file, target)) put_back = true;
  }
  return put_back;
}

}  // namespace kavlor
