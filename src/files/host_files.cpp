#include "files/host_files.h"

#include <map>
#include <string_view>
#include <vector>

#include "files/dos_path.h"
#include "files/drive_map.h"
#include "files/file_system.h"
#include "text/failure.h"

namespace kavlor {

namespace {
constexpr int kMaxLinkDepth = 40;

constexpr std::uint32_t kStickyBit = 01000;
constexpr std::uint32_t kOthersWrite = 0002;

// How a lookup went beyond the host path it gives.
struct Lookup {
  FsError list_error = FsError::kNone;  // a directory that had to be listed but could not be
  std::string untrusted_link;           // a link of another user that the path would go through
};

// True when an entry of the directory dir may have been put there by anyone: others may write
// dir and its sticky bit is set, as in a directory that many users share.
bool Shared(const FileInfo& dir) {
  return (dir.permissions & kStickyBit) != 0 && (dir.permissions & kOthersWrite) != 0;
}

// True when entry, in a shared directory dir, belongs to this process's user, root or dir's
// owner, as the kernel's rules for such directories have it.
bool Trusted(const FileInfo& entry, const FileInfo& dir) {
  return entry.owner == CurrentFileSystem().ProcessUser() || entry.owner == 0 ||
         entry.owner == dir.owner;
}

// Where the parts of path start on the host: its drive's directory, "/" or the current one.
std::string BaseOf(const DosPath& path) {
  if (!path.root.empty()) return path.root + "/";
  const std::string& root = DriveRoot(path.drive);
  if (!root.empty()) return root.back() == '/' ? root : root + "/";
  return UnmappedBase(path);
}

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
// In a shared directory, a symbolic link of another user is not gone through and a name of
// another user in another letter case is not picked.
std::string ResolveCase(DosPath path, Lookup& lookup) {
  if (HostHasDosNames()) return HostPathAsGiven(path);
  FileSystem& fs = CurrentFileSystem();
  std::string prefix = BaseOf(path);
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
      FileInfo dir;
      bool shared = fs.Stat(directory, true, dir) == FsError::kNone && Shared(dir);
      auto trusted = [&](const std::string& name) {
        FileInfo entry;
        return !shared ||
               (fs.Stat(prefix + name, false, entry) == FsError::kNone && Trusted(entry, dir));
      };
      auto untrusted_link = [&](const std::string& name) {
        FileInfo entry;
        return shared && fs.Stat(prefix + name, false, entry) == FsError::kNone &&
               entry.kind == FileInfo::Kind::kLink && !Trusted(entry, dir);
      };
      bool planted_link = untrusted_link(part);
      if (!Exists(prefix + part) || planted_link) {
        std::vector<std::string> names;
        FsError error = fs.List(directory, names);
        // Below a missing directory nothing can be found; that is no listing's fault.
        if (error != FsError::kNone && error != FsError::kNotFound &&
            error != FsError::kNotADirectory) {
          lookup.list_error = error;
          break;
        }
        std::erase_if(names, [&](const std::string& name) {
          return shared && (name == part || !trusted(name));
        });
        std::string found = PickDirectoryEntry(part, names);
        if (found.empty()) {
          if (planted_link) lookup.untrusted_link = prefix + part;
          // Nothing below a missing part can exist; the rest keeps the spelling given.
          break;
        }
        part = std::move(found);
      }
    }
    prefix += part;
    prefix += '/';
  }
  return HostPathAsGiven(path);
}

// The host paths that Resolve gives for a path in place of its own lookup.
std::map<std::string, std::string, std::less<>>& PinnedPaths() {
  static std::map<std::string, std::string, std::less<>> pinned;
  return pinned;
}

// Ends the run for a path that goes through a symbolic link another user put in a shared
// directory.
[[noreturn]] void FailUntrustedLink(std::string_view path) {
  throw RunEnded::Failure(std::string(path) +
                              " goes through a symbolic link of another user in a directory "
                              "that others can write; it was left alone",
                          {});
}

}  // namespace

std::string HostPathAsGiven(const DosPath& path) {
  std::string host = BaseOf(path);
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) host += '/';
    host += path.parts[i];
  }
  if (host.empty()) return ".";
  if (path.trailing_separator && !path.parts.empty()) host += '/';
  return host;
}

std::string ShownPath(std::string_view path) {
  std::string shown(path);
  // A blank at either end is part of the name, and would not show without the quotes.
  if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' ')) shown = '"' + shown + '"';
  DosPath dos = SplitDosPath(path);
  if (dos.drive == 0 || (HostHasDosNames() && DriveRoot(dos.drive).empty())) return shown;
  std::string host = ResolveQuietly(path);
  if (DriveRoot(dos.drive).empty()) {
    return shown + " (" + host + "; no [Drives] entry for " + std::string(1, dos.drive) + ":)";
  }
  return shown + " (" + host + ")";
}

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

void PinHostPath(std::string_view path, std::string host) {
  PinnedPaths()[std::string(path)] = std::move(host);
}

std::string Resolve(std::string_view path, PathUse use, const std::string& where) {
  std::string_view fault = PathFault(path, use);
  if (!fault.empty()) Fail(fault, where);
  if (auto pinned = PinnedPaths().find(path); pinned != PinnedPaths().end()) return pinned->second;
  Lookup lookup;
  std::string host = ResolveCase(SplitDosPath(path), lookup);
  std::string listing = "listing the directory to look for " + std::string(path);
  // Without the listing, a name in another letter case would read as missing.
  if (lookup.list_error == FsError::kTooManyOpen) Fail(msg::kTooManyFiles, listing);
  if (lookup.list_error == FsError::kNameTooLong) Fail(msg::kNameTooLong, listing);
  if (lookup.list_error != FsError::kNone) {
    Fail(lookup.list_error == FsError::kAccessDenied ? msg::kPathFileAccessError
                                                     : msg::kDeviceIoError,
         listing);
  }
  if (!lookup.untrusted_link.empty()) FailUntrustedLink(path);
  return host;
}

std::string ResolveQuietly(std::string_view path) {
  if (auto pinned = PinnedPaths().find(path); pinned != PinnedPaths().end()) return pinned->second;
  Lookup ignored;
  return ResolveCase(SplitDosPath(path), ignored);
}

std::string FollowLinks(std::string host) {
  FileSystem& fs = CurrentFileSystem();
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    FileInfo info;
    if (fs.Stat(host, false, info) != FsError::kNone || info.kind != FileInfo::Kind::kLink) {
      return host;
    }
    FileInfo dir;
    if (fs.Stat(ParentOf(host), true, dir) == FsError::kNone && Shared(dir) &&
        !Trusted(info, dir)) {
      FailUntrustedLink(host);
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
