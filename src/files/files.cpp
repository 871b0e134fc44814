/*
 * Opens, reads, writes, probes, deletes and renames files that are named by DOS-style paths. A
 * path is first resolved to a host path, the current file system then acts on that, and an error
 * code becomes a failure carrying a phrase such as "opening PATH for reading". The two stream
 * classes own their handle, and a valid handle means the file is open and still has to be closed.
 * Output gathers in a buffer, so write errors may surface only at a later write, flush or close.
 */
#include "files/files.h"

#include <string>

#include "files/dos_path.h"
#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {
// Serves both as the most bytes held back and as the size from which a single write bypasses the
// buffer.
constexpr std::size_t kWriteBuffer = 64 * 1024;
constexpr std::uint32_t kOwnerWrite = 0200;
}  // namespace

std::string HostPath(const PathResolver& paths, std::string_view path, PathUse use) {
  // This wording stays for kOpen; the three tests below exclude each other, so their order does
  // not matter.
  std::string_view doing = "opening ";
  if (use == PathUse::kProbe) doing = "looking for ";
  if (use == PathUse::kDelete) doing = "deleting ";
  if (use == PathUse::kRename) doing = "renaming ";
  return Resolve(paths, path, use, std::string(doing) + ShownPath(paths, path));
}

InputFile InputFile::Open(const PathResolver& paths, std::string_view path) {
  FileSystem& fs = CurrentFileSystem();
  std::string where = "opening " + ShownPath(paths, path) + " for reading";
  std::string host = Resolve(paths, path, PathUse::kOpen, where);
  FileHandle file;
  if (FsError error = fs.Open(host, kOpenRead, 0, file); error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kOpenForReading, error, host), where);
  }
  // A file system may let a directory be opened for reading, so the kind is checked on the open
  // handle. A failing Stat does not stop the open.
  FileInfo info;
  if (fs.Stat(file, info) == FsError::kNone && info.kind == FileInfo::Kind::kDirectory) {
    // No InputFile owns the handle yet, so it must be closed by hand before failing.
    fs.Close(file);
    Fail(FaultMessage(FileOp::kOpenForReading, FsError::kIsADirectory), where);
  }
  return InputFile(file, std::move(host), std::string(path));
}

// Leaves the source with an empty handle, so that its destructor does not close the file the new
// object now owns.
InputFile::InputFile(InputFile&& other) noexcept
    : file_(std::exchange(other.file_, FileHandle{})),
      host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)) {}

InputFile::~InputFile() {
  if (file_.valid()) CurrentFileSystem().Close(file_);
}

std::size_t InputFile::Read(char* buffer, std::size_t n) {
  std::size_t got = 0;
  if (FsError error = CurrentFileSystem().Read(file_, buffer, n, got); error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kTransfer, error), "reading " + shown_);
  }
  return got;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
  std::size_t got = 0;
  if (FsError error = CurrentFileSystem().ReadAt(file_, offset, buffer, n, got);
      error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kTransfer, error), "reading " + shown_);
  }
  return got;
}

// Asks the file system on every call and keeps no copy, so the result can change between calls
// while another program writes the file.
std::uint64_t InputFile::Size() const {
  FileInfo info;
  if (CurrentFileSystem().Stat(file_, info) != FsError::kNone) {
    Fail(msg::kDeviceIoError, "reading " + shown_);
  }
  return info.size;
}

OutputFile OutputFile::Create(const PathResolver& paths, std::string_view path) {
  std::string where = "opening " + ShownPath(paths, path) + " for writing";
  std::string host = Resolve(paths, path, PathUse::kOpen, where);
  FileHandle file;
  if (FsError error =
          CurrentFileSystem().Open(host, kOpenWrite | kOpenCreate | kOpenTruncate, 0666, file);
      error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kOpenForWriting, error, host), where);
  }
  return OutputFile(file, std::move(host), std::string(path));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, FileHandle{})),
      host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)),
      buffer_(std::move(other.buffer_)) {}

// Does nothing after Close, Abandon or a move, which all leave an empty handle. Errors are not
// reported from here, so a caller that must know whether the bytes arrived has to call Close
// itself.
OutputFile::~OutputFile() {
  if (!file_.valid()) return;
  FileSystem& fs = CurrentFileSystem();
  WriteAll(fs, file_, buffer_);
  fs.Close(file_);
}

void OutputFile::Abandon() noexcept {
  // Emptying the buffer and the handle leaves the destructor nothing to write or close.
  buffer_.clear();
  if (file_.valid()) CurrentFileSystem().Close(std::exchange(file_, FileHandle{}));
}

void OutputFile::Write(std::string_view bytes) {
  // Flushing first keeps the bytes in order. With 60,000 bytes buffered and 10,000 arriving,
  // 70,000 exceeds 65,536, so the old bytes go out and the new ones start a fresh buffer.
  if (buffer_.size() + bytes.size() > kWriteBuffer) Flush();
  // The buffer is empty here: had it held even one byte, the sum above would have passed the limit
  // and caused a flush. Writing directly therefore cannot overtake earlier bytes.
  if (bytes.size() >= kWriteBuffer) {
    FileSystem& fs = CurrentFileSystem();
    if (FsError error = WriteAll(fs, file_, bytes); error != FsError::kNone) {
      Fail(FaultMessage(FileOp::kTransfer, error), "writing " + shown_);
    }
    // A long copy reaches the disk while it runs, so that a sync at its end finds little left.
    fs.StartWriteback(file_, bytes.size());
    return;
  }
  buffer_ += bytes;
}

void OutputFile::Flush() {
  // Unlike Close, which returns quietly, a flush without an open file is a failure even when
  // nothing is buffered.
  if (!file_.valid()) Fail(msg::kPathFileAccessError, "writing " + shown_);
  FsError error = WriteAll(CurrentFileSystem(), file_, buffer_);
  // Bytes that did not fit are dropped, so that a later flush does not write a part twice.
  buffer_.clear();
  if (error != FsError::kNone) Fail(FaultMessage(FileOp::kTransfer, error), "writing " + shown_);
}

// A second call does nothing. The first error is the one reported: a failed write skips the sync,
// and an error from closing counts only if all before it went well.
void OutputFile::Close(bool sync) {
  if (!file_.valid()) return;
  FileSystem& fs = CurrentFileSystem();
  FsError error = WriteAll(fs, file_, buffer_);
  buffer_.clear();
  if (error == FsError::kNone && sync) error = fs.Sync(file_);
  // The handle is given up before any failure is raised, so the destructor cannot close it again.
  FsError close_error = fs.Close(std::exchange(file_, FileHandle{}));
  if (error == FsError::kNone) error = close_error;
  if (error != FsError::kNone) Fail(FaultMessage(FileOp::kTransfer, error), "writing " + shown_);
}

bool FileHasContent(const PathResolver& paths, std::string_view path) {
  FileSystem& fs = CurrentFileSystem();
  std::string where = "looking for " + ShownPath(paths, path);
  std::string host = Resolve(paths, path, PathUse::kProbe, where);
  FileHandle file;
  // Non-blocking, so that a pipe of that name cannot hold the probe up.
  if (FsError error = fs.Open(host, kOpenRead | kOpenNonBlocking, 0, file);
      error != FsError::kNone) {
    // A missing file in an existing directory simply has no content, while a missing directory is
    // a failure.
    if (error == FsError::kNotFound && IsDirectory(ParentOf(host))) return false;
    Fail(FaultMessage(FileOp::kProbe, error, host), where);
  }
  FileInfo info;
  // A directory, a pipe or a failing Stat gives false rather than a failure.
  bool has_content = fs.Stat(file, info) == FsError::kNone &&
                     info.kind == FileInfo::Kind::kRegular && info.size > 0;
  fs.Close(file);
  return has_content;
}

bool IsEmptyFile(const PathResolver& paths, std::string_view path) {
  // A malformed path is turned away before it is resolved, which keeps this function free of
  // failures.
  if (!PathFault(path, PathUse::kProbe).empty()) return false;
  FileInfo info;
  return CurrentFileSystem().Stat(ResolveQuietly(paths, path), true, info) == FsError::kNone &&
         info.kind == FileInfo::Kind::kRegular && info.size == 0;
}

std::string_view KindName(FileInfo::Kind kind) {
  switch (kind) {
    case FileInfo::Kind::kRegular:
      return "a file";
    case FileInfo::Kind::kDirectory:
      return "a directory";
    case FileInfo::Kind::kLink:
      return "a symbolic link";
    case FileInfo::Kind::kPipe:
      return "a named pipe";
    case FileInfo::Kind::kCharacterDevice:
      return "a character device";
    case FileInfo::Kind::kBlockDevice:
      return "a block device";
    case FileInfo::Kind::kSocket:
      return "a socket";
    case FileInfo::Kind::kOther:
      break;
  }
  // Reached for kOther, which has no name of its own.
  return "no file";
}

void RequireFileIfPresent(const PathResolver& paths, std::string_view path, std::string_view what) {
  std::string host = Resolve(paths, path, PathUse::kProbe, "looking for " + ShownPath(paths, path));
  FileInfo info;
  // Any Stat error passes here, not just a missing file.
  if (CurrentFileSystem().Stat(host, true, info) != FsError::kNone) return;
  if (info.kind == FileInfo::Kind::kRegular) return;
  // The caller's text is joined directly to the path, so it must bring its own trailing space.
  throw RunEnded::Failure(std::string(what) + ShownPath(paths, path) + " is " +
                              std::string(KindName(info.kind)) + ", not a file",
                          {});
}

bool SameFile(const PathResolver& paths, std::string_view a, std::string_view b) {
  // A path that is no valid file name names no file; its own open reports it.
  if (!PathFault(a, PathUse::kOpen).empty() || !PathFault(b, PathUse::kOpen).empty()) return false;
  FileSystem& fs = CurrentFileSystem();
  std::string host_a = ResolveQuietly(paths, a);
  std::string host_b = ResolveQuietly(paths, b);
  FileInfo info_a, info_b;
  bool has_a = fs.Stat(host_a, true, info_a) == FsError::kNone;
  bool has_b = fs.Stat(host_b, true, info_b) == FsError::kNone;
  // Captures by reference, so the same comparison serves the files first and, once both infos are
  // refilled, their parent directories.
  auto same = [&] { return info_a.device == info_b.device && info_a.file_id == info_b.file_id; };
  // If just one exists they cannot be the same file, and the name comparison below is skipped.
  if (has_a || has_b) return has_a && has_b && same();
  // Once one of them is created, the other's lookup without regard to case finds it.
  if (!SameNameIgnoringCase(NameOf(host_a), NameOf(host_b))) return false;
  return fs.Stat(ParentOf(host_a), true, info_a) == FsError::kNone &&
         fs.Stat(ParentOf(host_b), true, info_b) == FsError::kNone && same();
}

void DeleteFile(const PathResolver& paths, std::string_view path) {
  FileSystem& fs = CurrentFileSystem();
  std::string where = "deleting " + ShownPath(paths, path);
  std::string host = Resolve(paths, path, PathUse::kDelete, where);
  FileInfo info;
  // Looks at a link itself, not its target, so a link to a directory or to a read-only file can be
  // removed.
  if (FsError error = fs.Stat(host, false, info); error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kDelete, error, host), where);
  }
  // A file without its owner's write bit is read-only, and a read-only file is kept.
  if (info.kind == FileInfo::Kind::kDirectory ||
      (info.kind == FileInfo::Kind::kRegular && (info.permissions & kOwnerWrite) == 0)) {
    Fail(msg::kPathFileAccessError, where);
  }
  if (FsError error = fs.Remove(host); error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kDelete, error, host), where);
  }
}

void RenameFile(const PathResolver& paths, std::string_view from, std::string_view to) {
  std::string where = "renaming " + ShownPath(paths, from) + " to " + ShownPath(paths, to);
  std::string host_from = Resolve(paths, from, PathUse::kRename, where);
  // Both paths are resolved before the rename, so a bad target name fails while the file still has
  // its old name.
  std::string host_to = Resolve(paths, to, PathUse::kRename, where);
  if (FsError error = CurrentFileSystem().Rename(host_from, host_to, false);
      error != FsError::kNone) {
    Fail(FaultMessage(FileOp::kRename, error, host_from, host_to), where);
  }
}

}  // namespace kavlor
