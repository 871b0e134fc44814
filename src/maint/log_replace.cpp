#include "maint/log_replace.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_replace.h"
#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

using Clock = std::chrono::steady_clock;

// A BBS that opened the log just before the rename writes its line into the old file a
// moment later; these bound how long the old file is watched for such lines.
constexpr auto kQuietTime = std::chrono::milliseconds(100);
constexpr auto kLongestRecovery = std::chrono::milliseconds(500);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint32_t kOwnerWrite = 0200;

// Ends the run with the message for a failed step of trimming.
[[noreturn]] void FailWith(FsError error) { Fail(FaultMessage(FileOp::kTrim, error)); }

// Ends the run when a step of trimming failed.
void Check(FsError error) {
  if (error != FsError::kNone) FailWith(error);
}

// A file opened for the trimming, closed with its owner.
class OpenFile {
 public:
  OpenFile(const std::string& path, unsigned flags) {
    Check(CurrentFileSystem().Open(path, flags, 0, file_));
  }
  ~OpenFile() { CurrentFileSystem().Close(file_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  FileHandle get() const { return file_; }

 private:
  FileHandle file_;
};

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

// A copy of the trimmed log in the log's own directory, for when the temporary file lies on
// another file system. Removed again unless it became the log.
class BesideCopy {
 public:
  explicit BesideCopy(const std::string& log_path) {
    // A killed run may have left one; it is never the log, so it can go.
    RemoveLeftovers(log_path);
    Check(CreateBeside(log_path, kOpenRead | kOpenWrite | kOpenAppend, 0600, file_, path_));
  }
  ~BesideCopy() {
    FileSystem& fs = CurrentFileSystem();
    fs.Close(file_);
    if (!kept_) fs.Remove(path_);
  }
  BesideCopy(const BesideCopy&) = delete;
  BesideCopy& operator=(const BesideCopy&) = delete;

  // Copies the whole content of the open file content.
  void Fill(FileHandle content) {
    HandleSource source(content);
    AppendSink sink(file_);
    std::vector<char> chunk(kChunk);
    std::uint64_t offset = 0;
    while (std::size_t got = source.ReadAt(offset, chunk.data(), chunk.size())) {
      sink.Write({chunk.data(), got});
      offset += got;
    }
  }

  FileHandle& file() { return file_; }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  FileHandle file_;
  std::string path_;
  bool kept_ = false;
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

// True when no one but Kavlor holds the old log open, so no BBS can write to it any more.
// `usable` turns false where the system cannot tell.
bool HeldOnlyByUs(FileHandle file, bool& usable) {
  bool alone = false;
  if (CurrentFileSystem().HeldOnlyByUs(file, alone) != FsError::kNone) usable = false;
  return alone;
}

// Carries into the new log what BBS processes wrote into the old one after Kavlor's last
// read: they opened the log before the rename and write to the file they opened.
void Recover(TrimCopy& trim, FileHandle old_file, ByteSink& new_log) {
  HandleSource old_log(old_file);
  Clock::time_point start = Clock::now();
  Clock::time_point last_change = start;
  std::uint64_t last_size = SizeOf(old_file);
  bool lease_usable = true;
  for (;;) {
    bool alone = lease_usable && HeldOnlyByUs(old_file, lease_usable);
    std::uint64_t size = SizeOf(old_file);
    Clock::time_point now = Clock::now();
    if (size != last_size) {
      last_size = size;
      last_change = now;
    }
    bool quiet = !lease_usable && now - last_change >= kQuietTime;
    if (alone || quiet || now - start >= kLongestRecovery) {
      trim.TakeIn(old_log, size, new_log, true);
      return;
    }
    trim.TakeIn(old_log, size, new_log, false);
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

void ReplaceLog(TrimCopy& trim, std::string_view log_file) {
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

  OpenFile temp(trim.temp_host_path(), kOpenRead | kOpenWrite | kOpenAppend);
  AppendSink temp_sink(temp.get());
  trim.TakeIn(old_log, size, temp_sink, false);
  // A BBS writing the new log must start its line after a whole one of the copy.
  if (std::uint64_t unfinished = trim.GiveBackUnfinishedLine(old_log)) {
    Check(fs.Truncate(temp.get(), SizeOf(temp.get()) - unfinished));
  }

  std::optional<BesideCopy> beside;
  auto copy_beside = [&] {
    beside.emplace(target);
    beside->Fill(temp.get());
  };
  if (InfoOf(temp.get()).device != log_info.device) copy_beside();
  auto put_in_place = [&] {
    FileHandle file = beside ? beside->file() : temp.get();
    KeepOwnerAndMode(file, log_info, log_file);
    const std::string& from = beside ? beside->path() : trim.temp_host_path();
    return PutInPlace(file, from, target, true);
  };
  PlaceFault fault = put_in_place();
  if (fault.error == FsError::kCrossDevice && fault.step == PlaceStep::kRename && !beside) {
    // One file system seen through two mounts: the copy has to be made beside the log.
    copy_beside();
    fault = put_in_place();
  }
  if (fault.error == FsError::kBusy && fault.step == PlaceStep::kRename) {
    // Windows: a program holds the log open without letting it be replaced.
    throw RunEnded::Failure(
        "Log not trimmed: " + std::string(log_file) + " is in use by another program", {});
  }
  bool renamed = fault.error == FsError::kNone || fault.step == PlaceStep::kSyncDirectory;
  if (beside && renamed) beside->Keep();
  if (fault.error != FsError::kNone) {
    Fail(FaultMessage(fault.step == PlaceStep::kRename ? FileOp::kTrimRename : FileOp::kTrim,
                      fault.error));
  }

  AppendSink new_log(beside ? beside->file() : temp.get());
  Recover(trim, log.handle(), new_log);
  if (beside) fs.Remove(trim.temp_host_path());
}

}  // namespace kavlor
