#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "files/files.h"

namespace kavlor {

// The host path of a DOS path's parts as they are spelt: under its drive's directory (see
// drive_map.h), else from the root or the current directory.
std::string HostPathAsGiven(const DosPath& path);
// The directory part of a host path: "." for a bare name, "/" for a name in the root.
std::string ParentOf(const std::string& host);
// The last part of a host path.
std::string NameOf(const std::string& host);
// True when host names a directory, through symbolic links.
bool IsDirectory(const std::string& host);
// True when something of that name exists, a dangling symbolic link too.
bool Exists(const std::string& host);
// Where a path without a [Drives] entry for its drive starts on this host: "/" or the current
// directory, where drive letters are no part of host paths, else the drive itself.
std::string UnmappedBase(const DosPath& path);
// True where the host's own file names are DOS names: drive letters and letter case as DOS
// has them, so that a path needs no lookup of its own.
bool HostHasDosNames();
// Checks a DOS-style path and gives its host path; a fault fails with `where`, and a directory
// that must be listed for the lookup without regard to case but cannot be fails too.
std::string Resolve(std::string_view path, PathUse use, const std::string& where);
// From now on Resolve gives host for path, whatever the lookup would find: for a path that the
// sysop typed in another letter case than the one shown.
void PinHostPath(std::string_view path, std::string host);
// The host path of a valid DOS-style path as Resolve finds it, directories that cannot be
// listed passed over; never fails.
std::string ResolveQuietly(std::string_view path);
// The file a chain of symbolic links ends at; a link to a missing file gives that file's path.
std::string FollowLinks(std::string host);
// The number of this process, to tell its temporary files from another run's.
unsigned long ProcessNumber();
// True when a process of that number runs on this system.
bool ProcessRunning(std::uint64_t process);

}  // namespace kavlor
