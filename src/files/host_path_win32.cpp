#include <string>

#include "files/dos_path.h"
#include "files/host_files.h"

namespace kavlor {

// Drive letters are the system's own: "C:\X" starts at the root of C:, and a drive-relative
// "C:X" at that drive's current directory.
std::string UnmappedBase(const DosPath& path) {
  if (path.drive == 0) return path.absolute ? "/" : "";
  std::string base{path.drive, ':'};
  return path.absolute ? base + "/" : base;
}

// The system finds names without regard to case and knows the drive letters.
bool HostHasDosNames() { return true; }

}  // namespace kavlor
