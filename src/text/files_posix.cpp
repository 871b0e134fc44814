/*
 * Opens, reads, writes, replaces, probes, deletes and renames files through POSIX calls, for paths
 * given in DOS form. A path first goes through Resolve, which rejects a faulty one and matches its
 * parts to the names on disk. An errno is then turned into one of the msg texts, and Fail throws
 * it with a phrase naming the operation. OutputFile gathers small writes in a buffer, so a write
 * error may show only at a later Write, Flush or Close. ReplacementFile writes a temporary file
 * beside the target, or holds the bytes in memory, and Commit puts them in place.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "text/dos_path.h"
#include "text/failure.h"
#include "text/files.h"

namespace kavlor {

namespace {

constexpr std::size_t kWriteBuffer = 64 * 1024;
constexpr int kMaxLinkDepth = 40;

// Adds no quotation marks: reports show the path just as the caller gave it.
std::string Quoted(std::string_view path) { return std::string(path); }

// The search starts before the last character, so a trailing slash does not count: "a/b" and
// "a/b/" both give "a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/', host.size() > 1 ? host.size() - 2 : 0);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

std::string NameOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a symbolic link counts as existing even when its target is missing.
bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

// A directory that cannot be opened gives an empty list, which ResolveCase treats like one with no
// matching name.
std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    // The view points into storage that the next readdir may reuse, so the name is copied here.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
std::string ResolveCase(DosPath path) {
  // The prefix is the part of the path already matched, ending in a slash; it stays empty at the
  // start of a relative path, where "." is the directory to list.
  std::string prefix = path.absolute ? "/" : "";
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
      // The directory is listed only when the exact spelling is missing, which saves reading it in
      // the usual case.
      if (!Exists(prefix + part)) {
        std::string found = PickDirectoryEntry(part, DirectoryNames(directory));
        // Nothing below a missing part can exist; the rest keeps the spelling given.
        if (found.empty()) break;
        part = std::move(found);
      }
    }
    prefix += part;
    prefix += '/';
  }
  return JoinHostPath(path);
}

// Checks the path before the disk is touched; where is the phrase that a failure report will
// carry.
std::string Resolve(std::string_view path, PathUse use, const std::string& where) {
  std::string_view fault = PathFault(path, use);
  if (!fault.empty()) Fail(fault, where);
  return ResolveCase(SplitDosPath(path));
}

std::string_view OpenFault(int error, bool writing, const std::string& host) {
  switch (error) {
    case ENOENT:
      // An open that may create a file reports ENOENT for a missing directory, not a missing file.
      // For reading, the parent decides: "a/b" gives "File not found" when "a" is a directory,
      // else "Path not found".
      return writing || !IsDirectory(ParentOf(host)) ? msg::kPathNotFound : msg::kFileNotFound;
    case ENOTDIR:
      return msg::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
      return msg::kPathFileAccessError;
    case ETXTBSY:
    case EAGAIN:
      return msg::kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return msg::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return msg::kDiskFull;
    case EIO:
      return msg::kDeviceIoError;
    case ENAMETOOLONG:
      return msg::kBadFileName;
    default:
      return writing ? msg::kPathFileAccessError : msg::kFileNotFound;
  }
}

// Maps errors of reads, writes, syncs and closes. Unlike in OpenFault, an unlisted error counts as
// a device error, since the file was already open.
std::string_view TransferFault(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return msg::kDiskFull;
    case EAGAIN:
      return msg::kPermissionDenied;
    case EISDIR:
    case EBADF:
      return msg::kPathFileAccessError;
    default:
      return msg::kDeviceIoError;
  }
}

// Writes all n bytes, or gives the errno that stopped it (ENOSPC for a write that takes nothing).
int WriteAll(int fd, const char* data, std::size_t n) {
  // A write may take only part of the bytes: if 4 of 10 are taken, the next turn offers the other
  // 6. A signal before any byte was taken just repeats the call.
  while (n > 0) {
    ssize_t wrote = ::write(fd, data, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this a write that takes nothing would keep the loop going forever.
    if (wrote == 0) return ENOSPC;
    data += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

// Has the bytes reach the disk; files that cannot be synced (pipes, devices) need not be.
int SyncFile(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

int CloseFile(int fd) {
  // On Linux the descriptor is gone even when close reports EINTR: never retry.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

// Makes a rename in this directory durable as far as the system allows; errors are ignored, as the
// new file is already in place by then.
void SyncDirectory(const std::string& directory) noexcept {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a chain of symbolic links ends at; a link to a missing file gives that file's path.
std::string FollowLinks(std::string host) {
  // The limit stops a ring of links; after 40 steps the path reached so far is returned, still a
  // link, and later calls on it report the trouble.
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
    // Some file systems give a link's size as 0, hence the 255. The extra byte tells a whole
    // target from a cut one: readlink filling the string completely means the target may be
    // longer.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t got = ::readlink(host.c_str(), target.data(), target.size());
    if (got < 0 || static_cast<std::size_t>(got) >= target.size()) return host;
    target.resize(static_cast<std::size_t>(got));
    // A relative target counts from the link's own directory: "a/log" pointing to "old/log"
    // becomes "a/old/log".
    if (target.front() != '/') {
      std::string parent = ParentOf(host);
      target = (parent == "." ? "" : parent == "/" ? "/" : parent + "/") + target;
    }
    host = std::move(target);
  }
  return host;
}

// The name lies in the target's own directory, because rename cannot cross file systems. Process
// id, a counter and the low bits of the time keep names apart; "a/log" gives "a/.log.kavlor-" and
// those three numbers in hex.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  std::string parent = ParentOf(target);
  // Long names are cut so that the hidden name stays within the file system's limit.
  std::string name = NameOf(target).substr(0, 200);
  char unique[64];
  std::snprintf(unique, sizeof unique, ".kavlor-%lx-%x-%lx", static_cast<long>(::getpid()),
                counter.fetch_add(1) + attempt, static_cast<long>(std::time(nullptr)) & 0xfffff);
  std::string directory = parent == "." ? "" : parent == "/" ? "/" : parent + "/";
  return directory + "." + name + unique;
}

}  // namespace

std::string HostPath(std::string_view path, PathUse use) {
  // Indexed by the value of PathUse, so the order must match its enumerators.
  static constexpr const char* kDoing[] = {"opening ", "looking for ", "deleting ", "renaming "};
  return Resolve(path, use, kDoing[static_cast<int>(use)] + Quoted(path));
}

InputFile InputFile::Open(std::string_view path) {
  std::string where = "opening " + Quoted(path) + " for reading";
  std::string host = Resolve(path, PathUse::kOpen, where);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(OpenFault(errno, false, host), where);
  struct stat st;
  // POSIX lets a directory be opened for reading, so it is turned away here. No InputFile owns the
  // descriptor yet, so it is closed before Fail throws.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail(msg::kPathFileAccessError, where);
  }
  return InputFile(fd, std::move(host), std::string(path));
}

// The source is left with -1, so that only one of the two objects closes the descriptor.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// May give fewer than n bytes; 0 means the end of the file. Only an interrupted call is repeated.
std::size_t InputFile::Read(char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail(TransferFault(errno), "reading " + shown_);
  }
}

// pread leaves the file position alone, so calls can be mixed with Read.
std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail(TransferFault(errno), "reading " + shown_);
  }
}

std::uint64_t InputFile::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) Fail(msg::kDeviceIoError, "reading " + shown_);
  return static_cast<std::uint64_t>(st.st_size);
}

// O_TRUNC empties an existing file at once; ReplacementFile is the way to keep the old contents
// until the new ones are complete.
OutputFile OutputFile::Create(std::string_view path) {
  std::string where = "opening " + Quoted(path) + " for writing";
  std::string host = Resolve(path, PathUse::kOpen, where);
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) Fail(OpenFault(errno, true, host), where);
  return OutputFile(fd, std::move(host), std::string(path));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)),
      shown_(std::move(other.shown_)), buffer_(std::move(other.buffer_)) {}

// Write errors are lost here, since a destructor must not throw; call Close first to learn of
// them.
OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  WriteAll(fd_, buffer_.data(), buffer_.size());
  ::close(fd_);
}

// Drops the buffered bytes and closes, which leaves the destructor nothing to write.
void OutputFile::Abandon() noexcept {
  buffer_.clear();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void OutputFile::Write(std::string_view bytes) {
  // The held bytes go out before a large piece is written directly, which keeps the bytes in
  // order. With 60 KB held, a 10 KB piece first empties the buffer and is then held itself.
  if (buffer_.size() + bytes.size() > kWriteBuffer) Flush();
  if (bytes.size() >= kWriteBuffer) {
    if (int error = WriteAll(fd_, bytes.data(), bytes.size())) Fail(TransferFault(error), "writing " + shown_);
    return;
  }
  buffer_ += bytes;
}

void OutputFile::Flush() {
  if (fd_ < 0) Fail(msg::kPathFileAccessError, "writing " + shown_);
  int error = WriteAll(fd_, buffer_.data(), buffer_.size());
  // Bytes that did not fit are dropped, so that a later flush does not write a part twice.
  buffer_.clear();
  if (error != 0) Fail(TransferFault(error), "writing " + shown_);
}

// The first error is the one reported, but the descriptor is closed in either case. It is set to
// -1 before Fail can throw, so a second Close does nothing.
void OutputFile::Close(bool sync) {
  if (fd_ < 0) return;
  int error = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error == 0 && sync) error = SyncFile(fd_);
  int close_error = CloseFile(std::exchange(fd_, -1));
  if (error == 0) error = close_error;
  if (error != 0) Fail(TransferFault(error), "writing " + shown_);
}

ReplacementFile ReplacementFile::Begin(std::string_view path) {
  std::string where = "opening " + Quoted(path) + " for writing";
  ReplacementFile file;
  file.shown_ = std::string(path);
  // Links are followed so that the final rename replaces the file itself and leaves the link
  // standing.
  file.target_ = FollowLinks(Resolve(path, PathUse::kOpen, where));
  struct stat st;
  // st holds values only when exists is true; later uses of it test that first.
  bool exists = ::stat(file.target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(msg::kPathFileAccessError, where);
  // A file that could not be opened for writing is not replaced behind its back either.
  if (exists && ::faccessat(AT_FDCWD, file.target_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(OpenFault(errno, true, file.target_), where);
  }
  int fd = -1;
  // Starting at EEXIST lets the loop run once; after that only a name already taken leads to
  // another try, up to 100. O_EXCL makes sure that no existing file is opened.
  int error = EEXIST;
  for (unsigned attempt = 0; fd < 0 && error == EEXIST && attempt < 100; ++attempt) {
    file.temporary_ = TemporaryName(file.target_, attempt);
    // An old file's permission bits are set below; a new file follows the umask.
    fd = ::open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                exists ? 0600 : 0666);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    // The last name tried was not created here, so it must not be left for Discard to unlink.
    file.temporary_.clear();
    bool directory_closed = error == EACCES || error == EROFS || error == EPERM;
    if (!(directory_closed && exists && S_ISREG(st.st_mode))) Fail(OpenFault(error, true, file.target_), where);
    // The directory takes no new file, but the file itself may be written over.
    file.in_place_fd_ = ::open(file.target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (file.in_place_fd_ < 0) Fail(OpenFault(errno, true, file.target_), where);
    // The file was opened without O_TRUNC, so its old contents stand until Commit; Write gathers
    // the new bytes in pending_.
    return file;
  }
  if (exists) {
    // Best effort: an owner that cannot be kept leaves the file to whoever runs Kavlor.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    // Set after the owner, because a change of owner can clear the set-user-ID and set-group-ID
    // bits.
    if (::fchmod(fd, st.st_mode & 07777) != 0) errno = 0;
  }
  file.out_.emplace(OutputFile(fd, file.temporary_, file.shown_));
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : out_(std::move(other.out_)), in_place_fd_(std::exchange(other.in_place_fd_, -1)),
      pending_(std::move(other.pending_)), target_(std::move(other.target_)),
      shown_(std::move(other.shown_)), temporary_(std::move(other.temporary_)),
      committed_(std::exchange(other.committed_, true)) {
  // A moved-from optional still holds an object, and a moved-from string may keep its text, so
  // both are emptied. With committed_ true, the source refuses writes and its Commit does nothing.
  other.out_.reset();
  other.temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
  
}

// Abandon comes before the reset, or the destructor of out_ would still write its buffer to a file
// about to be deleted.
void ReplacementFile::Discard() noexcept {
  if (out_) out_->Abandon();
  out_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (in_place_fd_ >= 0) ::close(std::exchange(in_place_fd_, -1));
  pending_.clear();
}

// Bytes go to the temporary file, or to memory when the target is written in place.
void ReplacementFile::Write(std::string_view bytes) {
  if (committed_) Fail(msg::kPathFileAccessError, "writing " + shown_);
  if (out_) {
    out_->Write(bytes);
  } else {
    pending_ += bytes;
  }
}

void ReplacementFile::Commit() {
  std::string where = "writing " + shown_;
  if (committed_) return;
  if (in_place_fd_ >= 0) {
    // Written over from the start and then cut, so that a full disk loses as little as it can.
    int error = WriteAll(in_place_fd_, pending_.data(), pending_.size());
    // When 6 bytes replace 10, the old bytes 6 to 9 are still there after the write and are cut
    // off here.
    if (error == 0 && ::ftruncate(in_place_fd_, static_cast<off_t>(pending_.size())) != 0) error = errno;
    if (error == 0) error = SyncFile(in_place_fd_);
    int close_error = CloseFile(std::exchange(in_place_fd_, -1));
    if (error == 0) error = close_error;
    pending_.clear();
    // Set even after an error: the target has been touched and the descriptor is closed, so a
    // second Commit must not try again.
    committed_ = true;
    if (error != 0) Fail(TransferFault(error), where);
    return;
  }
  try {
    // The data is synced before the rename, so that a crash cannot leave the target's name on a
    // file whose bytes never reached the disk.
    out_->Close(true);
  } catch (const RunEnded&) {
    Discard();
    throw;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    // Saved first, because the calls in Discard may change errno.
    int error = errno;
    Discard();
    Fail(error == EIO ? msg::kDeviceIoError
         : error == ENOSPC || error == EDQUOT ? msg::kDiskFull
                                              : msg::kPathFileAccessError,
         where);
  }
  out_.reset();
  temporary_.clear();
  committed_ = true;
  SyncDirectory(ParentOf(target_));
}

// A missing file in an existing directory gives false, while a missing directory is a failure.
// Directories, pipes and devices give false, as only a regular file of at least one byte counts.
bool FileHasContent(std::string_view path) {
  std::string where = "looking for " + Quoted(path);
  std::string host = Resolve(path, PathUse::kProbe, where);
  // Non-blocking, so that a pipe of that name cannot hold the probe up.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Saved because IsDirectory makes a call that may change errno.
    int error = errno;
    if (error == ENOENT && IsDirectory(ParentOf(host))) return false;
    if (error == ENOENT || error == ENOTDIR) Fail(msg::kPathNotFound, where);
    Fail(error == EIO ? msg::kDeviceIoError
         : error == ETXTBSY || error == EAGAIN ? msg::kPermissionDenied
                                               : msg::kPathFileAccessError,
         where);
  }
  struct stat st;
  bool has_content = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  ::close(fd);
  return has_content;
}

void DeleteFile(std::string_view path) {
  std::string where = "deleting " + Quoted(path);
  std::string host = Resolve(path, PathUse::kDelete, where);
  struct stat st;
  // lstat looks at a link itself, as unlink does: the link is removed and its target stays,
  // whatever the target's permissions.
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
      // ENOENT does not say which name is at fault, so the source is looked at first, then the
      // target's directory.
      if (!Exists(from)) return IsDirectory(ParentOf(from)) ? msg::kFileNotFound : msg::kPathNotFound;
      return IsDirectory(ParentOf(to)) ? msg::kIllegalFunctionCall : msg::kPathNotFound;
    case ENOTDIR:
      return msg::kPathNotFound;
    case EEXIST:
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
    case EROFS:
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
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL means the file system lacks the flag and ENOSYS that the kernel lacks the call; only
  // then are the ways below tried.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // link fails with EEXIST when the target exists, so it cannot replace a file. If the old name
  // then cannot be removed, the new one is taken away again.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // A file system without hard links: the check and the rename are two steps.
  if (!Exists(from)) return ENOENT;
  if (Exists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void RenameFile(std::string_view from, std::string_view to) {
  std::string where = "renaming " + Quoted(from) + " to " + Quoted(to);
  std::string host_from = Resolve(from, PathUse::kRename, where);
  // The new name is matched regardless of case too, so one differing only in case from an existing
  // file stands for that file.
  std::string host_to = Resolve(to, PathUse::kRename, where);
  if (int error = RenameNoReplace(host_from, host_to)) Fail(RenameFault(error, host_from, host_to), where);
}

}  // namespace kavlor
