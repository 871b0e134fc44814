#include "files/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/dos_path.h"
#include "text/failure.h"

namespace kavlor::posix {

namespace {

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
std::string ResolveCase(DosPath path) {
  std::string prefix = path.absolute ? "/" : "";
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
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

}  // namespace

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

bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

std::string Resolve(std::string_view path, PathUse use, const std::string& where) {
  std::string_view fault = PathFault(path, use);
  if (!fault.empty()) Fail(fault, where);
  return ResolveCase(SplitDosPath(path));
}

std::string_view OpenFault(int error, bool writing, const std::string& host) {
  switch (error) {
    case ENOENT:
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
  while (n > 0) {
    ssize_t wrote = ::write(fd, data, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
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

void SyncDirectory(const std::string& directory) noexcept {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kavlor::posix
