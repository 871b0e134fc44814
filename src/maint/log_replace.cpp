#include "maint/log_replace.h"

#include <chrono>
#include <string>
#include <thread>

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

// A BBS that opened the log just before the rename writes its line into the old file a
// moment later; these bound how long the old file is watched for such lines.
constexpr auto kQuietTime = std::chrono::milliseconds(100);
constexpr auto kLongestRecovery = std::chrono::milliseconds(500);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kWriterPollInterval = std::chrono::milliseconds(20);
// How long a node is given to finish the line it is writing into the new log.
constexpr auto kLineWait = std::chrono::milliseconds(1000);

constexpr std::uint32_t kOwnerWrite = 0200;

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

// True when another program holds file open for writing; false where the system cannot tell.
bool HeldForWriting(FileHandle file) {
  bool held = false;
  return CurrentFileSystem().HeldForWriting(file, held) == FsError::kNone && held;
}

// Waits up to LongestWait() for every other program to close the log; true when they did.
bool WaitForWriters(FileHandle log) {
  Clock::time_point give_up = Clock::now() + LongestWait();
  while (HeldForWriting(log)) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(kWriterPollInterval);
  }
  return true;
}

// Appends to the new log only where it ends on a line end, so that a recovered line does not
// land inside a line that a node writes in more than one call.
class LineEndSink : public ByteSink {
 public:
  explicit LineEndSink(FileHandle file) : file_(file) {}
  void Write(std::string_view bytes) override {
    Clock::time_point give_up = Clock::now() + kLineWait;
    while (!EndsOnLineEnd()) {
      if (Clock::now() >= give_up) {
        // Nothing may be lost, so the bytes go in all the same, and the run says so.
        wrote_into_a_line_ = true;
        break;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    Check(WriteAll(CurrentFileSystem(), file_, bytes));
  }
  // True when recovered bytes had to go in after an unfinished line.
  bool wrote_into_a_line() const { return wrote_into_a_line_; }

 private:
  // True when the file is empty or its last byte ends a line (an LF, or a CR as old DOS
  // programs end lines with).
  bool EndsOnLineEnd() {
    std::uint64_t size = SizeOf(file_);
    if (size == 0) return true;
    char last = 0;
    std::size_t got = 0;
    Check(CurrentFileSystem().ReadAt(file_, size - 1, &last, 1, got));
    return got == 1 && (last == '\n' || last == '\r');
  }
  FileHandle file_;
  bool wrote_into_a_line_ = false;
};

// Carries into the new log what BBS processes wrote into the old one after Kavlor's last
// read: they opened the log before the rename and write to the file they opened.
void Recover(TrimCopy& trim, FileHandle old_file, ByteSink& new_log) {
  HandleSource old_log(old_file);
  Clock::time_point start = Clock::now();
  Clock::time_point last_change = start;
  std::uint64_t last_size = SizeOf(old_file);
  bool can_tell = true;
  for (;;) {
    bool held = false;
    if (can_tell && CurrentFileSystem().HeldForWriting(old_file, held) != FsError::kNone) {
      can_tell = false;
    }
    bool alone = can_tell && !held;
    std::uint64_t size = SizeOf(old_file);
    Clock::time_point now = Clock::now();
    if (size != last_size) {
      last_size = size;
      last_change = now;
    }
    bool quiet = !can_tell && now - last_change >= kQuietTime;
    if (alone || quiet || now - start >= kLongestRecovery) {
      trim.TakeIn(old_log, size, new_log, true);
      return;
    }
    trim.TakeIn(old_log, size, new_log, false);
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

void ReplaceLog(TrimCopy& trim, std::string_view log_file,
                const std::function<void(ByteSource& log)>& before_switch) {
  ScopedWhere where("trimming " + std::string(log_file));
  FileSystem& fs = CurrentFileSystem();
  InputFile log = InputFile::Open(log_file);
  // A log reached through a symbolic link is replaced where the link points.
  std::string target = FollowLinks(log.host_path());
  FileInfo log_info = InfoOf(log.handle());
  // A log that its owner may not write is left alone, as deleting it would be refused.
  if ((log_info.permissions & kOwnerWrite) == 0) Fail(msg::kPathFileAccessError);
  HandleSource old_log(log.handle());
  std::uint64_t size = log_info.size;
  if (size < trim.handled_to()) {
    throw RunEnded::Failure(
        "Log not replaced: " + std::string(log_file) + " was shortened during the run", {});
  }

  // A node that keeps the log open would go on writing into the old file after the switch.
  if (!WaitForWriters(log.handle())) {
    throw RunEnded::Failure("Log not trimmed: " + std::string(log_file) +
                                " is held open by another program (a node still on line?)",
                            {});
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
  // A BBS writing the new log must start its line after a whole one of the copy.
  if (std::uint64_t unfinished = trim.GiveBackUnfinishedLine(old_log)) {
    Check(fs.Truncate(temp, SizeOf(temp) - unfinished));
  }
  if (before_switch) before_switch(old_log);

  KeepOwnerAndMode(temp, log_info, log_file);
  PlaceFault fault = PutInPlace(temp, trim.temp_host_path(), target, true);
  if (fault.error == FsError::kBusy && fault.step == PlaceStep::kRename) {
    // Windows: a program holds the log open without letting it be replaced.
    throw RunEnded::Failure(
        "Log not trimmed: " + std::string(log_file) + " is in use by another program", {});
  }
  bool renamed = fault.error == FsError::kNone || fault.step == PlaceStep::kSyncDirectory;
  if (!renamed) {
    Fail(FaultMessage(fault.step == PlaceStep::kRename ? FileOp::kTrimRename : FileOp::kTrim,
                      fault.error));
  }
  trim.TempBecameLog();

  // From the rename on, the lines a node wrote into the old log are only in the new one once
  // recovered, so the recovery runs whatever failed before it.
  std::string problem;
  if (fault.error != FsError::kNone) {
    problem = std::string(FaultMessage(FileOp::kTrim, fault.error)) +
              " while writing the directory of " + std::string(log_file) + " to the disk";
  }
  LineEndSink new_log(temp);
  try {
    Recover(trim, log.handle(), new_log);
  } catch (const RunEnded& end) {
    if (problem.empty()) {
      problem = end.message() + " while recovering the lines written into the old " +
                std::string(log_file) + " during the switch; some may be missing";
    }
  }
  if (problem.empty() && new_log.wrote_into_a_line()) {
    problem = "lines recovered from the old " + std::string(log_file) +
              " had to follow a line another program had not finished";
  }
  if (!problem.empty()) throw RunEnded::Failure("Log trimmed, but " + problem, {});
  if (HeldForWriting(log.handle())) {
    throw RunEnded::Failure("Log trimmed, but another program still holds the old " +
                                std::string(log_file) +
                                " open for writing; what it writes there now is lost",
                            {});
  }
}

}  // namespace kavlor
