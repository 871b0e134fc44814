#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/host_files.h"

namespace kavlor {

namespace {

// The portable kind of an errno.
FsError ErrorOf(int error) {
  switch (error) {
    case 0:
      return FsError::kNone;
    case ENOENT:
      return FsError::kNotFound;
    case ENOTDIR:
      return FsError::kNotADirectory;
    case EISDIR:
      return FsError::kIsADirectory;
    case EACCES:
    case EPERM:
      return FsError::kAccessDenied;
    case EROFS:
      return FsError::kReadOnly;
    case ELOOP:
      return FsError::kLinkLoop;
    case ETXTBSY:
      return FsError::kBusy;
    case EAGAIN:
      return FsError::kWouldBlock;
    case EMFILE:
    case ENFILE:
      return FsError::kTooManyOpen;
    case ENOSPC:
    case EDQUOT:
      return FsError::kNoSpace;
    case EFBIG:
      return FsError::kTooLarge;
    case EIO:
      return FsError::kIo;
    case ENAMETOOLONG:
      return FsError::kNameTooLong;
    case EEXIST:
      return FsError::kExists;
    case ENOTEMPTY:
      return FsError::kNotEmpty;
    case EXDEV:
      return FsError::kCrossDevice;
    case EBADF:
      return FsError::kBadHandle;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return FsError::kUnsupported;
    case ENOLCK:
      return FsError::kNoLocks;
    default:
      return FsError::kOther;
  }
}

// The portable kind of the errno that the last call left.
FsError LastError() { return ErrorOf(errno); }

// The descriptor that a handle of this file system holds.
int Fd(FileHandle file) { return static_cast<int>(file.value); }

// What a stat found, in portable terms.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)    ? FileInfo::Kind::kRegular
              : S_ISDIR(st.st_mode)  ? FileInfo::Kind::kDirectory
              : S_ISLNK(st.st_mode)  ? FileInfo::Kind::kLink
              : S_ISFIFO(st.st_mode) ? FileInfo::Kind::kPipe
              : S_ISCHR(st.st_mode)  ? FileInfo::Kind::kCharacterDevice
              : S_ISBLK(st.st_mode)  ? FileInfo::Kind::kBlockDevice
              : S_ISSOCK(st.st_mode) ? FileInfo::Kind::kSocket
                                     : FileInfo::Kind::kOther;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.file_id = static_cast<std::uint64_t>(st.st_ino);
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  info.links = static_cast<std::uint32_t>(st.st_nlink);
  return info;
}

// True when something of that name exists, a dangling symbolic link too.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing an existing `to`; gives the errno of a failure, or 0.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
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

// Has a lease break reach this process without ending it: the system tells the holder of a
// lease with SIGIO, whose default would end the run, and the run asks for the lease's state.
void IgnoreLeaseSignal() {
  struct sigaction current {};
  ::sigaction(SIGIO, nullptr, &current);
  if (current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, nullptr);
}

// True when the "flags:" line of a /proc/PID/fdinfo/N file shows a descriptor open for writing.
bool FdInfoWrites(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  const char* flags = std::strstr(text, "flags:");
  if (flags == nullptr) return false;
  unsigned long mode = std::strtoul(flags + 6, nullptr, 8);
  return (mode & O_ACCMODE) != O_RDONLY;
}

// The name a process gave itself, from /proc/PID/comm; "" when it cannot be read.
std::string ProcessName(const std::string& base) {
  int fd = ::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[64];
  ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return {};
  std::string name(text, static_cast<std::size_t>(got));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The processes of the process table that hold the file `own` open for writing, as "PID (name)";
// the process table shows only the processes this one may look into.
std::vector<std::string> WritersInProcessTable(const struct stat& own) {
  std::vector<std::string> writers;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return writers;
  std::string self = std::to_string(::getpid());
  while (const dirent* process = ::readdir(processes)) {
    std::string pid = process->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
      continue;
    }
    std::string base = "/proc/" + pid;
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (fds == nullptr) continue;
    bool writes = false;
    while (const dirent* fd = ::readdir(fds)) {
      std::string name = fd->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::stat((base + "/fd/" + name).c_str(), &st) != 0) continue;
      if (st.st_dev != own.st_dev || st.st_ino != own.st_ino) continue;
      if (FdInfoWrites(base + "/fdinfo/" + name)) {
        writes = true;
        break;
      }
    }
    ::closedir(fds);
    if (writes) {
      std::string name = ProcessName(base);
      writers.push_back(name.empty() ? pid : pid + " (" + name + ")");
    }
  }
  ::closedir(processes);
  return writers;
}

// The process that holds a lock on the file `own` as the kernel's table of locks lists it,
// or 0 where there is no such table or it names none.
std::uint64_t LockHolderInTable(const struct stat& own) {
  std::ifstream locks("/proc/locks");
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(own.st_dev), minor(own.st_dev),
                static_cast<unsigned long long>(own.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line holds "->".
    if (line.find("->") != std::string::npos) continue;
    std::istringstream fields(line);
    std::string number, type, mode, access, process, file;
    if (!(fields >> number >> type >> mode >> access >> process >> file)) continue;
    if (file != device) continue;
    char* end = nullptr;
    unsigned long long pid = std::strtoull(process.c_str(), &end, 10);
    if (*end == '\0' && pid != 0) return pid;
  }
  return 0;
}

// The name of the program that the process runs, "" when it cannot be read.
std::string ProgramOf(std::uint64_t process) {
  std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The file system of a POSIX host, through its system calls.
class PosixFileSystem : public FileSystem {
 public:
  FsError Open(const std::string& path, unsigned flags, std::uint32_t permissions,
               FileHandle& file) override {
    int mode = (flags & kOpenWrite) == 0 ? O_RDONLY : (flags & kOpenRead) != 0 ? O_RDWR : O_WRONLY;
    if ((flags & kOpenCreate) != 0) mode |= O_CREAT;
    if ((flags & kOpenExclusive) != 0) mode |= O_EXCL;
    if ((flags & kOpenTruncate) != 0) mode |= O_TRUNC;
    if ((flags & kOpenAppend) != 0) mode |= O_APPEND;
    if ((flags & kOpenNonBlocking) != 0) mode |= O_NONBLOCK;
    if ((flags & kOpenNoFollow) != 0) mode |= O_NOFOLLOW;
    int fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(permissions));
    if (fd < 0) return LastError();
    file.value = fd;
    return FsError::kNone;
  }

  FsError Close(FileHandle file) override {
    // On Linux the descriptor is gone even when close reports EINTR: never retry.
    if (::close(Fd(file)) == 0 || errno == EINTR) return FsError::kNone;
    return LastError();
  }

  FsError Read(FileHandle file, char* buffer, std::size_t n, std::size_t& got) override {
    for (;;) {
      ssize_t read = ::read(Fd(file), buffer, n);
      if (read >= 0) {
        got = static_cast<std::size_t>(read);
        return FsError::kNone;
      }
      if (errno != EINTR) return LastError();
    }
  }

  FsError ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t n,
                 std::size_t& got) override {
    for (;;) {
      ssize_t read = ::pread(Fd(file), buffer, n, static_cast<off_t>(offset));
      if (read >= 0) {
        got = static_cast<std::size_t>(read);
        return FsError::kNone;
      }
      if (errno != EINTR) return LastError();
    }
  }

  FsError Write(FileHandle file, const char* data, std::size_t n, std::size_t& wrote) override {
    for (;;) {
      ssize_t put = ::write(Fd(file), data, n);
      if (put >= 0) {
        wrote = static_cast<std::size_t>(put);
        return FsError::kNone;
      }
      if (errno != EINTR) return LastError();
    }
  }

  FsError Truncate(FileHandle file, std::uint64_t size) override {
    return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? FsError::kNone : LastError();
  }

  FsError Sync(FileHandle file) override {
    // Files that cannot be synced (pipes, devices) need not be.
    if (::fsync(Fd(file)) == 0 || errno == EINVAL || errno == EROFS) return FsError::kNone;
    return LastError();
  }

  void StartWriteback(FileHandle file, std::uint64_t size) override {
#if defined(__linux__)
    off_t end = ::lseek(Fd(file), 0, SEEK_CUR);
    if (end >= static_cast<off_t>(size)) {
      ::sync_file_range(Fd(file), end - static_cast<off_t>(size), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE);
    }
#else
    static_cast<void>(file);
    static_cast<void>(size);
#endif
  }

  FsError Stat(FileHandle file, FileInfo& info) override {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) return LastError();
    info = InfoOf(st);
    return FsError::kNone;
  }

  FsError SetOwner(FileHandle file, std::uint32_t owner, std::uint32_t group) override {
    return ::fchown(Fd(file), owner, group) == 0 ? FsError::kNone : LastError();
  }

  FsError SetPermissions(FileHandle file, std::uint32_t permissions) override {
    return ::fchmod(Fd(file), static_cast<mode_t>(permissions & 07777)) == 0 ? FsError::kNone
                                                                             : LastError();
  }

  // Only a read lease proves that no process writes the file: the process table shows only
  // the processes this one may look into, and none of another PID namespace.
  FsError HeldForWriting(FileHandle file, bool& held) override {
    held = false;
    bool taken = false;
    if (FsError error = TakeLease(file, false, taken); error != FsError::kNone) return error;
    held = !taken;
    return taken ? EndLease(file) : FsError::kNone;
  }

  FsError TakeLease(FileHandle file, bool write, bool& taken) override {
    taken = false;
#ifdef F_SETLEASE
    IgnoreLeaseSignal();
    if (::fcntl(Fd(file), F_SETLEASE, write ? F_WRLCK : F_RDLCK) == 0) {
      taken = true;
      return FsError::kNone;
    }
    if (errno == EAGAIN || errno == EBUSY) return FsError::kNone;
    // EACCES: the file is another user's and this process may not lease it.
    return errno == EACCES ? FsError::kAccessDenied : FsError::kUnsupported;
#else
    static_cast<void>(file);
    static_cast<void>(write);
    return FsError::kUnsupported;
#endif
  }

  FsError LeaseBroken(FileHandle file, bool& broken) override {
    broken = true;
#ifdef F_GETLEASE
    int state = ::fcntl(Fd(file), F_GETLEASE);
    if (state < 0) return LastError();
    // A lease that another process's open breaks shows the state it is to end in.
    int flags = ::fcntl(Fd(file), F_GETFL);
    int taken = flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    broken = state != taken;
    return FsError::kNone;
#else
    static_cast<void>(file);
    return FsError::kUnsupported;
#endif
  }

  FsError EndLease(FileHandle file) override {
#ifdef F_SETLEASE
    if (::fcntl(Fd(file), F_SETLEASE, F_UNLCK) == 0 || errno == EAGAIN) return FsError::kNone;
    return LastError();
#else
    static_cast<void>(file);
    return FsError::kUnsupported;
#endif
  }

  std::vector<std::string> Writers(FileHandle file) override {
    struct stat own {};
    if (::fstat(Fd(file), &own) != 0) return {};
    return WritersInProcessTable(own);
  }

  FsError TryLock(FileHandle file, bool& taken) override {
    taken = false;
    for (;;) {
      // Every descriptor is opened close-on-exec, so no child process inherits the lock.
      if (::flock(Fd(file), LOCK_EX | LOCK_NB) == 0) {
        taken = true;
        return FsError::kNone;
      }
      if (errno == EWOULDBLOCK) return FsError::kNone;
      if (errno != EINTR) return LastError();
    }
  }

  FsError LockHolder(FileHandle file, std::uint64_t& process, std::string& program) override {
    process = 0;
    program.clear();
    struct stat own {};
    if (::fstat(Fd(file), &own) != 0) return LastError();
    process = LockHolderInTable(own);
    if (process == 0) return FsError::kUnsupported;
    program = ProgramOf(process);
    return FsError::kNone;
  }

  FsError Stat(const std::string& path, bool follow_links, FileInfo& info) override {
    struct stat st {};
    int result = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return LastError();
    info = InfoOf(st);
    return FsError::kNone;
  }

  FsError ReadLink(const std::string& path, std::string& target) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return LastError();
    std::string bytes(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t got = ::readlink(path.c_str(), bytes.data(), bytes.size());
    if (got < 0) return LastError();
    // A link that grew since the lstat is not read in part.
    if (static_cast<std::size_t>(got) >= bytes.size()) return FsError::kNameTooLong;
    bytes.resize(static_cast<std::size_t>(got));
    target = std::move(bytes);
    return FsError::kNone;
  }

  FsError CheckWritable(const std::string& path) override {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? FsError::kNone
                                                                      : LastError();
  }

  FsError List(const std::string& directory, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return LastError();
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return FsError::kNone;
  }

  FsError Rename(const std::string& from, const std::string& to, bool replace) override {
    if (!replace) return ErrorOf(RenameNoReplace(from, to));
    return ::rename(from.c_str(), to.c_str()) == 0 ? FsError::kNone : LastError();
  }

  FsError Link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? FsError::kNone : LastError();
  }

  FsError Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? FsError::kNone : LastError();
  }

  std::uint32_t ProcessUser() override { return static_cast<std::uint32_t>(::geteuid()); }

  FsError SyncDirectory(const std::string& directory) override {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Some systems do not let a directory be opened; its entries are written as ever.
    if (fd < 0) return FsError::kNone;
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    return result == 0 ? FsError::kNone : ErrorOf(error);
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

bool ProcessRunning(std::uint64_t process) {
  if (process == 0 || process > static_cast<std::uint64_t>(INT32_MAX)) return false;
  // A process of another user runs too, though no signal may be sent to it.
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

}  // namespace kavlor
