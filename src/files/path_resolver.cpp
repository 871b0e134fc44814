#include "files/path_resolver.h"

#include <vector>

#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

// How a lookup went beyond the host path it gives.
struct Lookup {
  FsError list_error = FsError::kNone;  // a directory that had to be listed but could not be
  std::string untrusted_link;           // a link of another user that the path would go through
};

// The index of a drive letter, or -1 for anything else.
int DriveIndex(char drive) {
  if (drive >= 'a' && drive <= 'z') return drive - 'a';
  if (drive >= 'A' && drive <= 'Z') return drive - 'A';
  return -1;
}

// Where the parts of path start on the host: its drive's directory, "/" or the current one.
std::string BaseOf(const PathResolver& paths, const DosPath& path) {
  if (!path.root.empty()) return path.root + "/";
  const std::string& root = DriveRoot(paths, path.drive);
  if (!root.empty()) return root.back() == '/' ? root : root + "/";
  return UnmappedBase(path);
}

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
// In a shared directory, a symbolic link of another user is not gone through and a name of
// another user in another letter case is not picked.
std::string ResolveCase(const PathResolver& paths, DosPath path, Lookup& lookup) {
  if (HostHasDosNames()) return HostPathAsGiven(paths, path);
  FileSystem& fs = CurrentFileSystem();
  std::string prefix = BaseOf(paths, path);
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
      FileInfo dir;
      bool shared = fs.Stat(directory, true, dir) == FsError::kNone && SharedDirectory(dir);
      auto trusted = [&](const std::string& name) {
        FileInfo entry;
        return !shared ||
               (fs.Stat(prefix + name, false, entry) == FsError::kNone && TrustedEntry(entry, dir));
      };
      auto untrusted_link = [&](const std::string& name) {
        FileInfo entry;
        return shared && fs.Stat(prefix + name, false, entry) == FsError::kNone &&
               entry.kind == FileInfo::Kind::kLink && !TrustedEntry(entry, dir);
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
  return HostPathAsGiven(paths, path);
}

}  // namespace

DriveRoots ParseDriveList(std::string_view list, std::vector<std::string>* bad) {
  DriveRoots roots;
  while (!list.empty()) {
    std::size_t end = list.find(';');
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    int index = entry.size() > 2 && entry[1] == '=' ? DriveIndex(entry[0]) : -1;
    if (index < 0) {
      if (bad != nullptr) bad->emplace_back(entry);
      continue;
    }
    roots[static_cast<std::size_t>(index)] = std::string(entry.substr(2));
  }
  return roots;
}

const std::string& DriveRoot(const PathResolver& paths, char drive) {
  static const std::string kNone;
  int index = DriveIndex(drive);
  return index < 0 ? kNone : paths.drives[static_cast<std::size_t>(index)];
}

std::string HostPathAsGiven(const PathResolver& paths, const DosPath& path) {
  std::string host = BaseOf(paths, path);
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) host += '/';
    host += path.parts[i];
  }
  if (host.empty()) return ".";
  if (path.trailing_separator && !path.parts.empty()) host += '/';
  return host;
}

std::string Resolve(const PathResolver& paths, std::string_view path, PathUse use,
                    const std::string& where) {
  std::string_view fault = PathFault(path, use);
  if (!fault.empty()) Fail(fault, where);
  if (auto pinned = paths.pinned.find(path); pinned != paths.pinned.end()) return pinned->second;
  Lookup lookup;
  std::string host = ResolveCase(paths, SplitDosPath(path), lookup);
  std::string listing = "listing the directory to look for " + std::string(path);
  // Without the listing, a name in another letter case would read as missing.
  if (lookup.list_error == FsError::kTooManyOpen) Fail(msg::kTooManyFiles, listing);
  if (lookup.list_error == FsError::kNameTooLong) Fail(msg::kNameTooLong, listing);
  if (lookup.list_error != FsError::kNone) {
    Fail(WithReason(lookup.list_error == FsError::kAccessDenied ? msg::kPathFileAccessError
                                                                : msg::kDeviceIoError,
                    lookup.list_error),
         listing);
  }
  if (!lookup.untrusted_link.empty()) FailUntrustedLink(path);
  return host;
}

std::string ResolveQuietly(const PathResolver& paths, std::string_view path) {
  if (auto pinned = paths.pinned.find(path); pinned != paths.pinned.end()) return pinned->second;
  Lookup ignored;
  return ResolveCase(paths, SplitDosPath(path), ignored);
}

std::string ShownPath(const PathResolver& paths, std::string_view path) {
  std::string shown(path);
  // A blank at either end is part of the name, and would not show without the quotes.
  if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' ')) shown = '"' + shown + '"';
  DosPath dos = SplitDosPath(path);
  if (dos.drive == 0 || (HostHasDosNames() && DriveRoot(paths, dos.drive).empty())) return shown;
  std::string host = ResolveQuietly(paths, path);
  if (DriveRoot(paths, dos.drive).empty()) {
    return shown + " (" + host + "; no [Drives] entry for " + std::string(1, dos.drive) + ":)";
  }
  return shown + " (" + host + ")";
}

}  // namespace kavlor
