#include <chrono>
#include <string>

#include "files/atomic_replace.h"
#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/files.h"
#include "files/host_files.h"
#include "files/run_lock.h"
#include "text/failure.h"

namespace kavlor {

ReplacementFile ReplacementFile::Begin(const PathResolver& paths, std::string_view path) {
  FileSystem& fs = CurrentFileSystem();
  std::string where = "opening " + ShownPath(paths, path) + " for writing";
  ReplacementFile file;
  file.shown_ = std::string(path);
  file.target_ = FollowLinks(Resolve(paths, path, PathUse::kOpen, where));
  FileInfo info;
  FsError stat_error = fs.Stat(file.target_, true, info);
  bool exists = stat_error == FsError::kNone;
  // A name longer than the file system holds is refused before the bulletin is written.
  if (stat_error == FsError::kNameTooLong) {
    Fail(FaultMessage(FileOp::kOpenForWriting, stat_error, file.target_), where);
  }
  if (exists && info.kind == FileInfo::Kind::kDirectory) {
    Fail(FaultMessage(FileOp::kOpenForWriting, FsError::kIsADirectory), where);
  }
  // A pipe without a reader would hold the run up for ever; only a device (/dev/null) or a file
  // takes a bulletin.
  auto takes_bulletin = [](FileInfo::Kind kind) {
    return kind == FileInfo::Kind::kRegular || kind == FileInfo::Kind::kCharacterDevice;
  };
  if (exists && !takes_bulletin(info.kind)) {
    throw RunEnded::Failure(file.shown_ + " is " + std::string(KindName(info.kind)) +
                                "; a bulletin is written only to a file or a character device",
                            {});
  }
  // A file that could not be opened for writing is not replaced behind its back either.
  if (exists) {
    if (FsError error = fs.CheckWritable(file.target_); error != FsError::kNone) {
      Fail(FaultMessage(FileOp::kOpenForWriting, error, file.target_), where);
    }
  }
  // A device is written to, never replaced by a file.
  bool in_place = exists && info.kind != FileInfo::Kind::kRegular;
  FileHandle temporary;
  FsError error = FsError::kExists;
  if (!in_place) {
    // An old file's permission bits are set below; a new file follows the umask.
    error =
        CreateBeside(file.target_, kOpenWrite, exists ? 0600 : 0666, temporary, file.temporary_);
  }
  if (error != FsError::kNone) {
    bool directory_closed = error == FsError::kAccessDenied || error == FsError::kReadOnly;
    if (!in_place && !(directory_closed && exists)) {
      Fail(FaultMessage(FileOp::kOpenForWriting, error, file.target_), where);
    }
    // Written in place: the directory takes no new file, or the file is a device or a pipe.
    if (FsError open_error =
            fs.Open(file.target_, kOpenWrite | kOpenNonBlocking, 0, file.in_place_);
        open_error != FsError::kNone) {
      Fail(FaultMessage(FileOp::kOpenForWriting, open_error, file.target_), where);
    }
    // The name may have been given to a pipe since it was looked at.
    FileInfo opened;
    if (fs.Stat(file.in_place_, opened) != FsError::kNone || !takes_bulletin(opened.kind)) {
      fs.Close(std::exchange(file.in_place_, FileHandle{}));
      Fail(msg::kPathFileAccessError, where);
    }
    return file;
  }
  if (exists) {
    // Best effort: an owner that cannot be kept leaves the file to whoever runs Kavlor.
    fs.SetOwner(temporary, info.owner, info.group);
    // Callers could no longer read a bulletin left at 0600, so that is a failure.
    if (FsError mode_error = fs.SetPermissions(temporary, info.permissions);
        mode_error != FsError::kNone) {
      fs.Close(temporary);
      fs.Remove(file.temporary_);
      file.temporary_.clear();
      Fail(FaultMessage(FileOp::kOpenForWriting, mode_error, file.target_), where);
    }
  }
  file.out_.emplace(OutputFile(temporary, file.temporary_, file.shown_));
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : out_(std::move(other.out_)),
      in_place_(std::exchange(other.in_place_, FileHandle{})),
      pending_(std::move(other.pending_)),
      target_(std::move(other.target_)),
      shown_(std::move(other.shown_)),
      temporary_(std::move(other.temporary_)),
      committed_(std::exchange(other.committed_, true)) {
  other.out_.reset();
  other.temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) Discard();
}

void ReplacementFile::Discard() noexcept {
  FileSystem& fs = CurrentFileSystem();
  if (out_) out_->Abandon();
  out_.reset();
  if (!temporary_.empty()) fs.Remove(temporary_);
  temporary_.clear();
  if (in_place_.valid()) fs.Close(std::exchange(in_place_, FileHandle{}));
  pending_.clear();
}

void ReplacementFile::Write(std::string_view bytes) {
  if (committed_) Fail(msg::kPathFileAccessError, "writing " + shown_);
  if (out_) {
    out_->Write(bytes);
  } else {
    pending_ += bytes;
  }
}

void ReplacementFile::Commit() {
  if (!TryCommit()) {
    throw RunEnded::Failure(shown_ + " is in use by another program; the old file stays", {});
  }
}

bool ReplacementFile::TryCommit() {
  std::string where = "writing " + shown_;
  if (committed_) return true;
  FileSystem& fs = CurrentFileSystem();
  if (in_place_.valid()) {
    // Written over from the start and then cut, so that a full disk loses as little as it can.
    FsError error = WriteAll(fs, in_place_, pending_);
    FileInfo info;
    bool regular =
        fs.Stat(in_place_, info) == FsError::kNone && info.kind == FileInfo::Kind::kRegular;
    if (error == FsError::kNone && regular) error = fs.Truncate(in_place_, pending_.size());
    if (error == FsError::kNone) error = fs.Sync(in_place_);
    FsError close_error = fs.Close(std::exchange(in_place_, FileHandle{}));
    if (error == FsError::kNone) error = close_error;
    pending_.clear();
    committed_ = true;
    if (error != FsError::kNone) Fail(FaultMessage(FileOp::kTransfer, error), where);
    return true;
  }
  // On a failure the destructor removes the temporary file.
  out_->Flush();
  PlaceFault fault = PutInPlace(out_->file_, temporary_, target_, false);
  // A program that holds the old file open (a node showing it to a caller) may let go soon.
  auto give_up = std::chrono::steady_clock::now() + LongestWait();
  while (fault.step == PlaceStep::kRename && fault.error == FsError::kBusy &&
         std::chrono::steady_clock::now() < give_up) {
    PauseInWait();
    fault.error = fs.Rename(temporary_, target_, true);
    if (fault.error == FsError::kNone && fs.SyncDirectory(ParentOf(target_)) == FsError::kIo) {
      fault = {FsError::kIo, PlaceStep::kSyncDirectory};
    }
  }
  if (fault.step == PlaceStep::kRename && fault.error == FsError::kBusy) return false;
  if (fault.error != FsError::kNone && fault.step != PlaceStep::kSyncDirectory) {
    Fail(FaultMessage(fault.step == PlaceStep::kRename ? FileOp::kReplace : FileOp::kTransfer,
                      fault.error),
         where);
  }
  out_.reset();
  temporary_.clear();
  committed_ = true;
  if (fault.error != FsError::kNone) Fail(FaultMessage(FileOp::kTransfer, fault.error), where);
  return true;
}

}  // namespace kavlor
