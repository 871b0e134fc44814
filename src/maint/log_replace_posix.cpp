#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "maint/log_replace.h"
#include "text/failure.h"
#include "files/files.h"

namespace kavlor {

namespace {

using Clock = std::chrono::steady_clock;

// A BBS that opened the log just before the rename writes its line into the old file a
// moment later; these bound how long the old file is watched for such lines.
constexpr auto kQuietTime = std::chrono::milliseconds(100);
constexpr auto kLongestRecovery = std::chrono::milliseconds(500);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

constexpr std::size_t kChunk = 64 * 1024;

std::string_view MessageFor(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return msg::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return msg::kPermissionDenied;
    case ENOENT:
      return msg::kFileNotFound;
    case ENOTDIR:
      return msg::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return msg::kTooManyFiles;
    case EXDEV:
      return msg::kRenameAcrossDisks;
    case EIO:
      return msg::kDeviceIoError;
    default:
      return msg::kPathFileAccessError;
  }
}

[[noreturn]] void FailWith(int error) { Fail(MessageFor(error)); }

// An open file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {
    if (fd_ < 0) FailWith(errno);
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct stat StatOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWith(errno);
  return st;
}

std::uint64_t SizeOf(int fd) { return static_cast<std::uint64_t>(StatOf(fd).st_size); }

// Reads a file by offset, without a file position of its own.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t n) override {
    std::size_t got = ReadAt(position_, buffer, n);
    position_ += got;
    return got;
  }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) FailWith(errno);
    }
  }

 private:
  int fd_;
  std::uint64_t position_ = 0;
};

// Writes to a file opened for appending: every write lands at the file's end.
class AppendSink : public ByteSink {
 public:
  explicit AppendSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        FailWith(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

 private:
  int fd_;
};

void Sync(int fd) {
  if (::fsync(fd) != 0) FailWith(errno);
}

std::string RealPathOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) FailWith(errno);
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Has the directory entry made by the rename reach the disk. Some file systems cannot sync
// a directory; the rename itself is done by then.
void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int result = ::fsync(fd);
  int error = errno;
  ::close(fd);
  if (result != 0 && error == EIO) FailWith(error);
}

// A copy of the trimmed log in the log's own directory, for when the temporary file lies on
// another file system. Removed again unless it became the log.
class BesideFile {
 public:
  explicit BesideFile(const std::string& log_path)
      : path_(DirectoryOf(log_path) + "/." + log_path.substr(log_path.rfind('/') + 1) +
              ".kavlor-trim") {
    // A killed run may have left one; it is never the log, so it can go.
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) FailWith(errno);
  }
  ~BesideFile() {
    ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;

  // Copies the whole content of the file open at content_fd.
  void Fill(int content_fd) {
    DescriptorSource source(content_fd);
    AppendSink sink(fd_);
    std::vector<char> chunk(kChunk);
    std::uint64_t offset = 0;
    while (std::size_t got = source.ReadAt(offset, chunk.data(), chunk.size())) {
      sink.Write({chunk.data(), got});
      offset += got;
    }
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Gives the new log the old one's owner, group and permission bits. A log that the BBS runs
// under another user must stay writable for it, so without its owner it is not replaced.
void KeepOwnerAndMode(int fd, const struct stat& log, std::string_view log_file) {
  struct stat now = StatOf(fd);
  if ((now.st_uid != log.st_uid || now.st_gid != log.st_gid) &&
      ::fchown(fd, log.st_uid, log.st_gid) != 0) {
    throw RunEnded::Failure(
        "Log not replaced: cannot give the trimmed log the owner and group of " +
            std::string(log_file),
        {});
  }
  if (::fchmod(fd, log.st_mode & 07777) != 0) FailWith(errno);
}

// True when no one but Kavlor holds the old log open, so no BBS can write to it any more.
// `usable` turns false where the system cannot tell.
bool HeldOnlyByUs(int fd, bool& usable) {
#ifdef F_SETLEASE
  // The lease is given up at once; should anyone open the file meanwhile, the lease-break
  // signal must not end the run.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, &previous);
  int result = ::fcntl(fd, F_SETLEASE, F_WRLCK);
  int error = errno;
  if (result == 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::sigaction(SIGIO, &previous, nullptr);
  if (result == 0) return true;
  if (error != EAGAIN && error != EBUSY) usable = false;
  return false;
#else
  (void)fd;
  usable = false;
  return false;
#endif
}

// Carries into the new log what BBS processes wrote into the old one after Kavlor's last
// read: they opened the log before the rename and write to the file they opened.
void Recover(TrimCopy& trim, int old_fd, ByteSink& new_log) {
  DescriptorSource old_log(old_fd);
  Clock::time_point start = Clock::now();
  Clock::time_point last_change = start;
  std::uint64_t last_size = SizeOf(old_fd);
  bool lease_usable = true;
  for (;;) {
    bool alone = lease_usable && HeldOnlyByUs(old_fd, lease_usable);
    std::uint64_t size = SizeOf(old_fd);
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
  InputFile log = InputFile::Open(log_file);
  // A log reached through a symbolic link is replaced where the link points.
  std::string target = RealPathOf(log.host_path());
  struct stat log_stat = StatOf(log.descriptor());
  // A log that its owner may not write is left alone, as deleting it would be refused.
  if ((log_stat.st_mode & S_IWUSR) == 0) Fail(msg::kPathFileAccessError);
  DescriptorSource old_log(log.descriptor());
  std::uint64_t size = static_cast<std::uint64_t>(log_stat.st_size);
  if (size < trim.handled_to()) {
    throw RunEnded::Failure(
        "Log not replaced: " + std::string(log_file) + " was shortened during the run", {});
  }

  Descriptor temp(::open(trim.temp_host_path().c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  AppendSink temp_sink(temp.get());
  trim.TakeIn(old_log, size, temp_sink, false);
  // A BBS writing the new log must start its line after a whole one of the copy.
  if (std::uint64_t unfinished = trim.GiveBackUnfinishedLine(old_log)) {
    off_t whole = static_cast<off_t>(SizeOf(temp.get()) - unfinished);
    if (::ftruncate(temp.get(), whole) != 0) FailWith(errno);
  }

  std::optional<BesideFile> beside;
  auto copy_beside = [&] {
    beside.emplace(target);
    beside->Fill(temp.get());
  };
  if (StatOf(temp.get()).st_dev != log_stat.st_dev) copy_beside();
  auto prepare = [&] {
    int fd = beside ? beside->fd() : temp.get();
    KeepOwnerAndMode(fd, log_stat, log_file);
    Sync(fd);
  };
  prepare();
  auto rename_over_log = [&] {
    const std::string& from = beside ? beside->path() : trim.temp_host_path();
    return ::rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
  };
  int error = rename_over_log();
  if (error == EXDEV && !beside) {
    // One file system seen through two mounts: the copy has to be made beside the log.
    copy_beside();
    prepare();
    error = rename_over_log();
  }
  // Putting the new log in place is where the old one would have been deleted: a refusal
  // there reads as the log's access error.
  if (error == EACCES || error == EPERM || error == EROFS) Fail(msg::kPathFileAccessError);
  if (error != 0) FailWith(error);
  if (beside) beside->Keep();
  SyncDirectory(DirectoryOf(target));

  AppendSink new_log(beside ? beside->fd() : temp.get());
  Recover(trim, log.descriptor(), new_log);
  if (beside) ::unlink(trim.temp_host_path().c_str());
}

}  // namespace kavlor
