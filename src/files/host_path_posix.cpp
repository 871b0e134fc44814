#include <string>
#include <vector>

#include "files/dos_path.h"
#include "files/file_system.h"
#include "files/host_files.h"

namespace kavlor {

namespace {

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  CurrentFileSystem().List(directory, names);
  return names;
}

// Finds each part in its directory, the exact spelling first, else regardless of letter case.
std::string ResolveCase(DosPath path) {
  std::string prefix = path.absolute ? "/" : "";
  for (std::string& part : path.parts) {
    if (part != "." && part != "..") {
      std::string directory = prefix.empty() ? "." : prefix;
      if (!Exists(prefix + part)) {
        std::string found = PickDirectoryEntry(part, DirectoryNames(directory));
        // Nothing below a missing part can exist; the rest keeps the spelling given.
        if (found.empty()) break;
        part = std::move(found);
      }
    }
    prefix += part;
    prefix += '/';
  }
  return JoinHostPath(path);
}

}  // namespace

// The drive letter is dropped: every drive is the host's one tree. A mapping of drive letters
// onto host directories belongs here, before the lookup.
std::string HostPathOf(DosPath path) { return ResolveCase(std::move(path)); }

}  // namespace kavlor
