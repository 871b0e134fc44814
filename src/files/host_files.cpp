/*
 * Answers questions about host paths by text alone or through CurrentFileSystem(). Where the thing
 * a path leads to matters, Stat is told to follow links; Exists and FollowLinks look at the entry
 * itself. FollowLinks joins the pieces: it takes one link at a time, checks its owner if its
 * directory is shared, and either ends the run or moves on to the target.
 */
#include "files/host_files.h"

#include <string_view>

#include "files/file_system.h"
#include "text/failure.h"

namespace kavlor {

namespace {
// Without a bound, two links that point at each other would keep FollowLinks going forever.
constexpr int kMaxLinkDepth = 40;

constexpr std::uint32_t kStickyBit = 01000;
constexpr std::uint32_t kOthersWrite = 0002;
}  // namespace

std::string ParentOf(const std::string& host) {
  // The search starts before the last character, so a trailing slash does not count: "bbs/Logs/"
  // gives "bbs".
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

bool SameDirectory(const std::string& a, const std::string& b) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo info_a, info_b;
  // Checking the kind of a is enough, since equal device and file id make b the same object.
  return fs.Stat(a, true, info_a) == FsError::kNone && fs.Stat(b, true, info_b) == FsError::kNone &&
         info_a.kind == FileInfo::Kind::kDirectory && info_a.device == info_b.device &&
         info_a.file_id == info_b.file_id;
}

bool Exists(const std::string& host) {
  FileInfo info;
  return CurrentFileSystem().Stat(host, false, info) == FsError::kNone;
}

bool SharedDirectory(const FileInfo& dir) {
  return (dir.permissions & kStickyBit) != 0 && (dir.permissions & kOthersWrite) != 0;
}

bool TrustedEntry(const FileInfo& entry, const FileInfo& dir) {
  return entry.owner == CurrentFileSystem().ProcessUser() || entry.owner == 0 ||
         entry.owner == dir.owner;
}

void FailUntrustedLink(std::string_view path) {
  throw RunEnded::Failure(std::string(path) +
                              " goes through a symbolic link of another user in a directory "
                              "that others can write; it was left alone",
                          {});
}

std::string FollowLinks(std::string host) {
  FileSystem& fs = CurrentFileSystem();
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    FileInfo info;
    if (fs.Stat(host, false, info) != FsError::kNone || info.kind != FileInfo::Kind::kLink) {
      return host;
    }
    FileInfo dir;
    if (fs.Stat(ParentOf(host), true, dir) == FsError::kNone && SharedDirectory(dir) &&
        !TrustedEntry(info, dir)) {
      FailUntrustedLink(host);
    }
    std::string target;
    if (fs.ReadLink(host, target) != FsError::kNone || target.empty()) return host;
    // A relative target counts from the link's own directory: /bbs/a pointing to old/b gives
    // /bbs/old/b. The cases for "." and "/" avoid a needless "./" and a double slash.
    if (target.front() != '/') {
      std::string parent = ParentOf(host);
      target = (parent == "." ? "" : parent == "/" ? "/" : parent + "/") + target;
    }
    host = std::move(target);
  }
  return host;
}

}  // namespace kavlor
