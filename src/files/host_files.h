#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "files/file_system.h"

namespace kavlor {

// The directory part of a host path: "." for a bare name, "/" for a name in the root.
std::string ParentOf(const std::string& host);
// The last part of a host path.
std::string NameOf(const std::string& host);
// True when host names a directory, through symbolic links.
bool IsDirectory(const std::string& host);
// True when the host paths a and b name one directory; false when either cannot be looked at.
bool SameDirectory(const std::string& a, const std::string& b);
// True when something of that name exists, a dangling symbolic link too.
bool Exists(const std::string& host);
// Where a path without a [Drives] entry for its drive starts on this host: "/" or the current
// directory, where drive letters are no part of host paths, else the drive itself.
std::string UnmappedBase(const DosPath& path);
// True where the host's own file names are DOS names: drive letters and letter case as DOS
// has them, so that a path needs no lookup of its own.
bool HostHasDosNames();
// True when an entry of the directory dir may have been put there by anyone: others may write
// dir and its sticky bit is set, as in a directory that many users share.
bool SharedDirectory(const FileInfo& dir);
// True when entry, in a shared directory dir, belongs to this process's user, root or dir's
// owner, as the kernel's rules for such directories have it.
bool TrustedEntry(const FileInfo& entry, const FileInfo& dir);
// Ends the run for a path that goes through a symbolic link another user put in a shared
// directory.
[[noreturn]] void FailUntrustedLink(std::string_view path);
// The file a chain of symbolic links ends at; a link to a missing file gives that file's path.
std::string FollowLinks(std::string host);
// The number of this process, to tell its temporary files from another run's.
unsigned long ProcessNumber();
// True when a process of that number runs on this system.
bool ProcessRunning(std::uint64_t process);

}  // namespace kavlor
