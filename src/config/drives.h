#pragma once

#include <string_view>

#include "config/ini_store.h"
#include "files/path_resolver.h"
#include "text/findings.h"
#include "text/text.h"

namespace kavlor {

// The INI section that maps drive letters onto host directories.
inline constexpr std::string_view kDrivesSection = "Drives";

// The drives of a run: those of the environment's list (KAVLOR_DRIVES), with each letter the
// INI's [Drives] section names taking its directory from there instead. A line there is a
// letter, an optional ":", "=" and a directory, blanks around the "=" allowed; a directory
// that starts with "~/" lies in home. A line of another form, a letter named twice, a
// directory that is not there, and an entry of the list that cannot be read, are findings.
DriveRoots ReadDrives(const IniStore& ini, std::string_view environment_list, std::string_view home,
                      Findings* findings = nullptr);

}  // namespace kavlor
