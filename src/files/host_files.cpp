#include "files/host_files.h"

#include "files/dos_path.h"
#include "files/file_system.h"
#include "text/failure.h"

namespace kavlor {

namespace {
constexpr int kMaxLinkDepth = 40;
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
  return HostPathOf(SplitDosPath(path));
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
