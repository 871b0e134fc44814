#include <string>

#include "files/dos_path.h"
#include "files/host_files.h"

namespace kavlor {

// Drive letters are the system's own and names are found regardless of case by the system,
// so the path is the one given, with "/" between its parts. A drive-relative path ("C:X")
// becomes "C:./X", so that its directory part keeps the drive.
std::string HostPathOf(DosPath path) {
  std::string joined = JoinHostPath(path);
  if (path.drive == 0) return joined;
  std::string host{path.drive, ':'};
  if (!path.absolute) host += joined == "." ? "." : "./";
  return joined == "." ? host : host + joined;
}

}  // namespace kavlor
