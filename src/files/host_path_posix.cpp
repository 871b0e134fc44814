#include <string>

#include "files/dos_path.h"
#include "files/host_files.h"

namespace kavlor {

// Drive letters are no part of a path here: every drive is the host's one tree.
std::string UnmappedBase(const DosPath& path) { return path.absolute ? "/" : ""; }

bool HostHasDosNames() { return false; }

}  // namespace kavlor
