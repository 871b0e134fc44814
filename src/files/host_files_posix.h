#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/files.h"

namespace kavlor::posix {

// The directory part of a host path: "." for a bare name, "/" for a name in the root.
std::string ParentOf(const std::string& host);
// The last part of a host path.
std::string NameOf(const std::string& host);
// True when host names a directory, through symbolic links.
bool IsDirectory(const std::string& host);
// True when something of that name exists, a dangling symbolic link too.
bool Exists(const std::string& host);
// Checks a DOS-style path and gives its host path; a fault fails with `where`.
std::string Resolve(std::string_view path, PathUse use, const std::string& where);
// The failure message for an open that failed with error.
std::string_view OpenFault(int error, bool writing, const std::string& host);
// The failure message for a read or write that failed with error.
std::string_view TransferFault(int error);
// Writes all n bytes; gives the errno that stopped it, ENOSPC for a write that takes nothing.
int WriteAll(int fd, const char* data, std::size_t n);
// Has the bytes reach the disk; gives the errno of a failure, or 0.
int SyncFile(int fd);
// Closes fd; gives the errno of a failure, or 0.
int CloseFile(int fd);
// Has the directory's entries reach the disk, as far as it can.
void SyncDirectory(const std::string& directory) noexcept;

}  // namespace kavlor::posix
