/*
 * Does file access with POSIX system calls on plain descriptors. Resolve maps a path to its host
 * spelling, the system call runs, and a failing errno is translated into one of the messages
 * before Fail reports it. A descriptor of -1 marks an object whose file was closed or moved away.
 * Written bytes pass through a buffer and WriteAll, so errors can show up later than the Write
 * that caused them. Renaming goes through several methods in turn, because not every kernel or
 * file system can refuse to replace an existing file in one step.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "files/dos_path.h"
#include "text/failure.h"
#include "files/files.h"
#include "files/host_files_posix.h"

namespace kavlor {

using namespace posix;

namespace {
constexpr std::size_t kWriteBuffer = 64 * 1024;

// Starts the disk writes of the size bytes just written before the file position, so that a
// long copy reaches the disk while it runs and a sync at its end finds little left. Only a
// hint: a file that cannot take it (a pipe, another system) is written as ever.
void StartWriteback(int fd, std::size_t size) {
#if defined(__linux__)
  // A seek by 0 only reports the position. On a pipe it gives -1, which the comparison below turns
  // away for any size above 0. With the position at 200,000 and a size of 65,536, the range starts
  // at 134,464.
  off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(size)) {
    ::sync_file_range(fd, end - static_cast<off_t>(size), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  }
#else
  // These casts keep the compiler from warning about unused parameters where the hint does not
  // exist.
  static_cast<void>(fd);
  static_cast<void>(size);
#endif
}
}  // namespace

// The phrase, such as "deleting LOG.TXT", is what Resolve reports when the path is not acceptable.
std::string HostPath(std::string_view path, PathUse use) {
  std::string_view doing = "opening ";
  if (use == PathUse::kProbe) doing = "looking for ";
  if (use == PathUse::kDelete) doing = "deleting ";
  if (use == PathUse::kRename) doing = "renaming ";
  return Resolve(path, use, std::string(doing) + std::string(path));
}

InputFile InputFile::Open(std::string_view path) {
  std::string where = "opening " + std::string(path) + " for reading";
  std::string host = Resolve(path, PathUse::kOpen, where);
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a terminal
  // opened by name from becoming the controlling terminal.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(OpenFault(errno, false, host), where);
  struct stat st;
  // A read-only open succeeds on a directory and only the reads would fail, so it is turned away
  // here while the path is still being reported.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail(msg::kPathFileAccessError, where);
  }
  return InputFile(fd, std::move(host), std::string(path));
}

// The moved-from object keeps -1, which its destructor takes as nothing to close.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t n) {
  // A signal may interrupt the read before any byte arrives; EINTR then means try again, not
  // failure. A return of 0 is the end of the file, and a count below n is normal.
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail(TransferFault(errno), "reading " + shown_);
  }
}

std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
  for (;;) {
    // pread takes its own offset and leaves the file position alone, so calls of ReadAt can be
    // mixed with Read.
    ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail(TransferFault(errno), "reading " + shown_);
  }
}

std::uint64_t InputFile::Size() const {
  struct stat st;
  // Measured on the open descriptor, so the answer is about this file even if its name now belongs
  // to another.
  if (::fstat(fd_, &st) != 0) Fail(msg::kDeviceIoError, "reading " + shown_);
  return static_cast<std::uint64_t>(st.st_size);
}

OutputFile OutputFile::Create(std::string_view path) {
  std::string where = "opening " + std::string(path) + " for writing";
  std::string host = Resolve(path, PathUse::kOpen, where);
  // The mode 0666 is reduced by the process umask: with 022 a new file gets 0644. An existing file
  // keeps its mode and loses its contents.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(OpenFault(errno, true, host), where);
  return OutputFile(fd, std::move(host), std::string(path));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)), buffer_(std::move(other.buffer_)) {}

// Writes what is still buffered, but has no way to report an error; Close does that.
OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  WriteAll(fd_, buffer_.data(), buffer_.size());
  ::close(fd_);
}

// Nothing is left for the destructor: the buffer is emptied unwritten and the descriptor becomes
// -1.
void OutputFile::Abandon() noexcept {
  buffer_.clear();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// Earlier bytes must reach the file before a large piece that skips the buffer. With 100 bytes
// buffered and 70,000 arriving, Flush writes the 100, then WriteAll writes the 70,000 directly.
// With 100 buffered and 200 arriving, the 300 just stay in memory.
void OutputFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kWriteBuffer) Flush();
  if (bytes.size() >= kWriteBuffer) {
    if (int error = WriteAll(fd_, bytes.data(), bytes.size())) Fail(TransferFault(error), "writing " + shown_);
    StartWriteback(fd_, bytes.size());
    return;
  }
  buffer_ += bytes;
}

void OutputFile::Flush() {
  // Once the file is closed or abandoned, a flush is an error rather than a silent loss of bytes.
  if (fd_ < 0) Fail(msg::kPathFileAccessError, "writing " + shown_);
  int error = WriteAll(fd_, buffer_.data(), buffer_.size());
  // Bytes that did not fit are dropped, so that a later flush does not write a part twice.
  buffer_.clear();
  if (error != 0) Fail(TransferFault(error), "writing " + shown_);
}

// Each step runs only as far as it makes sense: no sync after a failed write, but a close in every
// case. Some file systems report a write error only at close, so its result counts when nothing
// failed earlier.
void OutputFile::Close(bool sync) {
  if (fd_ < 0) return;
  int error = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error == 0 && sync) error = SyncFile(fd_);
  // fd_ is already -1 when Fail runs, so the descriptor, whose number may be reused by then, is
  // not closed again.
  int close_error = CloseFile(std::exchange(fd_, -1));
  if (error == 0) error = close_error;
  if (error != 0) Fail(TransferFault(error), "writing " + shown_);
}

bool FileHasContent(std::string_view path) {
  std::string where = "looking for " + std::string(path);
  std::string host = Resolve(path, PathUse::kProbe, where);
  // Non-blocking, so that a pipe of that name cannot hold the probe up.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Saved at once, since IsDirectory may make system calls that overwrite errno.
    int error = errno;
    if (error == ENOENT && IsDirectory(ParentOf(host))) return false;
    // ENOENT gets this far only when the parent is no directory, hence the message about the path.
    if (error == ENOENT || error == ENOTDIR) Fail(msg::kPathNotFound, where);
    Fail(error == EIO ? msg::kDeviceIoError
         : error == ETXTBSY || error == EAGAIN ? msg::kPermissionDenied
         : error == ENAMETOOLONG               ? msg::kBadFileName
                                               : msg::kPathFileAccessError,
         where);
  }
  struct stat st;
  // Looks at the opened file itself; a pipe, a device or an empty file gives false.
  bool has_content = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  ::close(fd);
  return has_content;
}

bool SameFile(std::string_view a, std::string_view b) {
  // A path that is no valid file name names no file; its own open reports it.
  if (!PathFault(a, PathUse::kOpen).empty() || !PathFault(b, PathUse::kOpen).empty()) return false;
  // Both paths have passed PathFault by now, so the phrase for a failure report is left empty.
  std::string host_a = Resolve(a, PathUse::kOpen, {});
  std::string host_b = Resolve(b, PathUse::kOpen, {});
  struct stat st_a, st_b;
  bool has_a = ::stat(host_a.c_str(), &st_a) == 0;
  bool has_b = ::stat(host_b.c_str(), &st_b) == 0;
  // Inode numbers are unique only within one device, so both values have to match.
  auto same = [&] { return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino; };
  if (has_a || has_b) return has_a && has_b && same();
  // Once one of them is created, the other's lookup without regard to case finds it.
  if (!SameNameIgnoringCase(NameOf(host_a), NameOf(host_b))) return false;
  // Overwrites st_a and st_b with the parent directories, which same() then compares.
  return ::stat(ParentOf(host_a).c_str(), &st_a) == 0 &&
         ::stat(ParentOf(host_b).c_str(), &st_b) == 0 && same();
}

// unlink asks for write permission on the directory, not on the file, so it would remove a
// read-only file. The check of the owner's write bit before it is what keeps such files.
void DeleteFile(std::string_view path) {
  std::string where = "deleting " + std::string(path);
  std::string host = Resolve(path, PathUse::kDelete, where);
  struct stat st;
  // lstat describes a symbolic link itself, and unlink removes the link, so the file it points to
  // is neither checked nor touched.
  if (::lstat(host.c_str(), &st) != 0) {
    Fail(errno == ENOENT || errno == ENOTDIR ? msg::kFileNotFound
         : errno == EIO                      ? msg::kDeviceIoError
                                             : msg::kPathFileAccessError,
         where);
  }
  // A file without its owner's write bit is read-only, and a read-only file is kept.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    Fail(msg::kPathFileAccessError, where);
  }
  if (::unlink(host.c_str()) != 0) {
    Fail(errno == ENOENT ? msg::kFileNotFound
         : errno == EIO  ? msg::kDeviceIoError
                         : msg::kPathFileAccessError,
         where);
  }
}

namespace {

std::string_view RenameFault(int error, const std::string& from, const std::string& to) {
  switch (error) {
    case ENOENT:
      // ENOENT does not say which name was missing, so the source is looked at first: a missing
      // file and a missing directory get different messages. Only when the source exists is the
      // target's directory examined.
      if (!Exists(from)) return IsDirectory(ParentOf(from)) ? msg::kFileNotFound : msg::kPathNotFound;
      return IsDirectory(ParentOf(to)) ? msg::kIllegalFunctionCall : msg::kPathNotFound;
    case ENOTDIR:
      return msg::kPathNotFound;
    case EEXIST:
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
    case EROFS:
      // Refusals for lack of permission or on a read-only file system share the message of an
      // existing target.
      return msg::kFileAlreadyExists;
    case EXDEV:
      return msg::kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      return msg::kDiskFull;
    case EIO:
      return msg::kDeviceIoError;
    case ENAMETOOLONG:
      return msg::kBadFileName;
    default:
      return msg::kIllegalFunctionCall;
  }
}

// Renames without ever replacing an existing `to`; gives the errno of a failure, or 0.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  // The kernel checks and renames in one step here. EINVAL means that the file system does not
  // know the flag and ENOSYS that the kernel lacks the call; both go on to the next method, while
  // any other error is final.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // link fails with EEXIST when `to` is taken, so this way cannot replace a file either. For a
  // moment the file has both names.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    // Kept before the second unlink, which may change errno. That unlink takes the new name back,
    // so a failed rename leaves the file under its old name alone.
    int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  // These three errors mean that a hard link cannot be made here; others, such as EEXIST, are the
  // answer to the rename itself.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // A file system without hard links: the check and the rename are two steps.
  if (!Exists(from)) return ENOENT;
  // A plain rename silently replaces an existing file, so the target has to be looked for first.
  if (Exists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void RenameFile(std::string_view from, std::string_view to) {
  std::string where = "renaming " + std::string(from) + " to " + std::string(to);
  std::string host_from = Resolve(from, PathUse::kRename, where);
  std::string host_to = Resolve(to, PathUse::kRename, where);
  // Both host paths are passed on with the error, because RenameFault looks at the disk again to
  // tell which side was missing.
  if (int error = RenameNoReplace(host_from, host_to)) Fail(RenameFault(error, host_from, host_to), where);
}

}  // namespace kavlor
