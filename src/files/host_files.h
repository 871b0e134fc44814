#pragma once

#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "files/files.h"

namespace kavlor {

// The directory part of a host path: "." for a bare name, "/" for a name in the root.
std::string ParentOf(const std::string& host);
// The last part of a host path.
std::string NameOf(const std::string& host);
// True when host names a directory, through symbolic links.
bool IsDirectory(const std::string& host);
// True when something of that name exists, a dangling symbolic link too.
bool Exists(const std::string& host);
// The host path of a DOS path taken apart, as this host's file system finds it.
std::string HostPathOf(DosPath path);
// Checks a DOS-style path and gives its host path; a fault fails with `where`.
std::string Resolve(std::string_view path, PathUse use, const std::string& where);
// The file a chain of symbolic links ends at; a link to a missing file gives that file's path.
std::string FollowLinks(std::string host);
// The number of this process, to tell its temporary files from another run's.
unsigned long ProcessNumber();

}  // namespace kavlor
