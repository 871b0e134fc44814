#include "files/host_files.h"

#include <vector>

#include "files/dos_path.h"
#include "files/file_system.h"
#include "text/failure.h"

namespace kavlor {

namespace {

constexpr int kMaxLinkDepth = 40;

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
// A directory that cannot be listed leaves the spelling given and its error in list_error.
std::string ResolveCase(DosPath path, FsError& list_error) {
  std::string prefix = path.absolute ? "/" : "";
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
      if (!Exists(prefix + part)) {
        std::vector<std::string> names;
        FsError error = CurrentFileSystem().List(directory, names);
        // Below a missing directory nothing can be found; that is no listing's fault.
        if (error != FsError::kNone && error != FsError::kNotFound &&
            error != FsError::kNotADirectory) {
          list_error = error;
          break;
        }
        std::string found = PickDirectoryEntry(part, names);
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
  FileInfo info;
  return CurrentFileSystem().Stat(host, true, info) == FsError::kNone &&
         info.kind == FileInfo::Kind::kDirectory;
}

bool Exists(const std::string& host) {
  FileInfo info;
  return CurrentFileSystem().Stat(host, false, info) == FsError::kNone;
}

std::string Resolve(std::string_view path, PathUse use, const std::string& where) {
  std::string_view fault = PathFault(path, use);
  if (!fault.empty()) Fail(fault, where);
  FsError list_error = FsError::kNone;
  std::string host = ResolveCase(SplitDosPath(path), list_error);
  // Without the listing, a name in another letter case would read as missing.
  if (list_error == FsError::kTooManyOpen) {
    Fail(msg::kTooManyFiles, "listing the directory to look for " + std::string(path));
  }
  if (list_error != FsError::kNone) {
    Fail(list_error == FsError::kAccessDenied ? msg::kPathFileAccessError : msg::kDeviceIoError,
         "listing the directory to look for " + std::string(path));
  }
  return host;
}

std::string ResolveQuietly(std::string_view path) {
  FsError ignored = FsError::kNone;
  return ResolveCase(SplitDosPath(path), ignored);
}

std::string FollowLinks(std::string host) {
  FileSystem& fs = CurrentFileSystem();
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    FileInfo info;
    if (fs.Stat(host, false, info) != FsError::kNone || info.kind != FileInfo::Kind::kLink) {
      return host;
    }
    std::string target;
    if (fs.ReadLink(host, target) != FsError::kNone || target.empty()) return host;
    if (target.front() != '/') {
      std::string parent = ParentOf(host);
      target = (parent == "." ? "" : parent == "/" ? "/" : parent + "/") + target;
    }
    host = std::move(target);
  }
  return host;
}

}  // namespace kavlor
