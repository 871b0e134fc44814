#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "text/failure.h"
#include "files/files.h"
#include "files/host_files_posix.h"

namespace kavlor {

using namespace posix;

namespace {

constexpr int kMaxLinkDepth = 40;

// The file a chain of symbolic links ends at; a link to a missing file gives that file's path.
std::string FollowLinks(std::string host) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t got = ::readlink(host.c_str(), target.data(), target.size());
    if (got < 0 || static_cast<std::size_t>(got) >= target.size()) return host;
    target.resize(static_cast<std::size_t>(got));
    if (target.front() != '/') {
      std::string parent = ParentOf(host);
      target = (parent == "." ? "" : parent == "/" ? "/" : parent + "/") + target;
    }
    host = std::move(target);
  }
  return host;
}

std::string TemporaryName(const std::string& target, unsigned attempt) {
  static unsigned counter = 0;
  std::string parent = ParentOf(target);
  // Long names are cut so that the hidden name stays within the file system's limit.
  std::string name = NameOf(target).substr(0, 200);
  char unique[64];
  std::snprintf(unique, sizeof unique, ".kavlor-%lx-%x-%lx", static_cast<long>(::getpid()),
                counter++ + attempt, static_cast<long>(std::time(nullptr)) & 0xfffff);
  std::string directory = parent == "." ? "" : parent == "/" ? "/" : parent + "/";
  return directory + "." + name + unique;
}

}  // namespace

ReplacementFile ReplacementFile::Begin(std::string_view path) {
  std::string where = "opening " + std::string(path) + " for writing";
  ReplacementFile file;
  file.shown_ = std::string(path);
  file.target_ = FollowLinks(Resolve(path, PathUse::kOpen, where));
  struct stat st;
  bool exists = ::stat(file.target_.c_str(), &st) == 0;
  // A name longer than the file system holds is refused before the bulletin is written.
  if (!exists && errno == ENAMETOOLONG) Fail(msg::kBadFileName, where);
  if (exists && S_ISDIR(st.st_mode)) Fail(msg::kPathFileAccessError, where);
  // A file that could not be opened for writing is not replaced behind its back either.
  if (exists && ::faccessat(AT_FDCWD, file.target_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(OpenFault(errno, true, file.target_), where);
  }
  // A device or a pipe is written to, never replaced by a file.
  bool in_place = exists && !S_ISREG(st.st_mode);
  int fd = -1;
  int error = EEXIST;
  for (unsigned attempt = 0; !in_place && fd < 0 && error == EEXIST && attempt < 100; ++attempt) {
    file.temporary_ = TemporaryName(file.target_, attempt);
    // An old file's permission bits are set below; a new file follows the umask.
    fd = ::open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                exists ? 0600 : 0666);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    file.temporary_.clear();
    bool directory_closed = error == EACCES || error == EROFS || error == EPERM;
    if (!in_place && !(directory_closed && exists)) Fail(OpenFault(error, true, file.target_), where);
    // Written in place: the directory takes no new file, or the file is a device or a pipe.
    file.in_place_fd_ = ::open(file.target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (file.in_place_fd_ < 0) Fail(OpenFault(errno, true, file.target_), where);
    return file;
  }
  if (exists) {
    // Best effort: an owner that cannot be kept leaves the file to whoever runs Kavlor.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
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
  other.out_.reset();
  other.temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) Discard();
}

void ReplacementFile::Discard() noexcept {
  if (out_) out_->Abandon();
  out_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (in_place_fd_ >= 0) ::close(std::exchange(in_place_fd_, -1));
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
  std::string where = "writing " + shown_;
  if (committed_) return;
  if (in_place_fd_ >= 0) {
    // Written over from the start and then cut, so that a full disk loses as little as it can.
    int error = WriteAll(in_place_fd_, pending_.data(), pending_.size());
    struct stat st;
    bool regular = ::fstat(in_place_fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (error == 0 && regular && ::ftruncate(in_place_fd_, static_cast<off_t>(pending_.size())) != 0) {
      error = errno;
    }
    if (error == 0) error = SyncFile(in_place_fd_);
    int close_error = CloseFile(std::exchange(in_place_fd_, -1));
    if (error == 0) error = close_error;
    pending_.clear();
    committed_ = true;
    if (error != 0) Fail(TransferFault(error), where);
    return;
  }
  // On a failure the destructor removes the temporary file.
  out_->Close(true);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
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

}  // namespace kavlor
