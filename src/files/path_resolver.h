#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/dos_path.h"

namespace kavlor {

// The host directories that the DOS drive letters A to Z stand for; "" where none is given.
using DriveRoots = std::array<std::string, 26>;

// The drives of a list such as "C=/home/sysop/dos;D=/mnt/cdrom": entries split by ";", each a
// letter, "=" and a directory. Entries that are none of that are left out and, when bad is
// given, put there as written.
DriveRoots ParseDriveList(std::string_view list, std::vector<std::string>* bad = nullptr);

// How the DOS-style paths of one run map onto host files: the directories its drive letters
// stand for and the spellings it pinned. A default one has no drives and no pins.
struct PathResolver {
  // A letter without a directory keeps the path as if it had no drive letter.
  DriveRoots drives;
  // The host paths that Resolve gives for these paths in place of its own lookup: for a path
  // that the sysop typed in another letter case than the one shown.
  std::map<std::string, std::string, std::less<>> pinned;
};

// The directory that drive (a letter, either case) stands for under paths, or "" when none does.
const std::string& DriveRoot(const PathResolver& paths, char drive);
// The host path of a DOS path's parts as they are spelt: under its drive's directory, else from
// the root or the current directory.
std::string HostPathAsGiven(const PathResolver& paths, const DosPath& path);
// Checks a DOS-style path and gives its host path: each part that does not exist with its
// exact spelling is looked up without regard to the case of a to z, and a part that exists in
// no spelling keeps the one given. A fault fails with `where`, and a directory that must be
// listed for the lookup but cannot be fails too.
std::string Resolve(const PathResolver& paths, std::string_view path, PathUse use,
                    const std::string& where);
// The host path of a valid DOS-style path as Resolve finds it, directories that cannot be
// listed passed over; never fails.
std::string ResolveQuietly(const PathResolver& paths, std::string_view path);
// The path as a message shows it: quoted when it starts or ends with a blank, and with the
// host path it was looked up as when it has a drive letter.
std::string ShownPath(const PathResolver& paths, std::string_view path);

}  // namespace kavlor
