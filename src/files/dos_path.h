#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavlor {

// What a path is about to be used for; the checks and the failure messages differ.
enum class PathUse { kOpen, kProbe, kDelete, kRename };

// A DOS-style path taken apart: the drive prefix dropped, "\" and "/" both separators.
struct DosPath {
  std::string root;                 // a network or verbatim root ("//SERVER/SHARE", "//?/C:")
  char drive = 0;                   // the drive letter given, or 0
  bool absolute = false;            // began with a separator (after any drive prefix)
  std::vector<std::string> parts;   // the names between separators, empty names left out
  bool trailing_separator = false;  // ended with a separator: it names a directory
};

// The failure message that path earns for this use, or "" when it is a valid file name.
std::string_view PathFault(std::string_view path, PathUse use);
// Takes a path apart; "C:" at its start is dropped, so "C:\BBS\X" is the absolute "\BBS\X". A
// network path "\\SERVER\SHARE\..." and a verbatim one "\\?\C:\..." or "\\?\UNC\SERVER\SHARE\..."
// keep that start as their root, with "/" for its separators.
DosPath SplitDosPath(std::string_view path);
// The host path of the parts as they stand, joined with "/"; "." for an empty relative path.
std::string JoinHostPath(const DosPath& path);
// True when a and b differ at most in the case of the letters a to z.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// Among the names of a directory, the one that name stands for: name itself when it is there,
// else the first name in byte order that differs from it only in letter case, else "".
std::string PickDirectoryEntry(std::string_view name, const std::vector<std::string>& entries);

}  // namespace kavlor
