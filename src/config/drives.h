#pragma once

#include <string_view>
#include <vector>

#include "config/ini_store.h"
#include "files/drive_map.h"
#include "text/findings.h"
#include "text/text.h"

namespace kavlor {

// The INI section that maps drive letters onto host directories.
inline constexpr std::string_view kDrivesSection = "Drives";

// The keys of the drives section as the INI load is to keep them: "A=" to "Z=".
std::vector<Text> DriveKeys();

// The drives of a run: those of the environment's list (KAVLOR_DRIVES), with each letter the
// INI's [Drives] section names taking its directory from there instead. A directory that is
// not there, and an entry of the list that cannot be read, are findings.
DriveRoots ReadDrives(const IniStore& ini, std::string_view environment_list,
                      Findings* findings = nullptr);

}  // namespace kavlor
