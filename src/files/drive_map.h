#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kavlor {

// The host directories that the DOS drive letters A to Z stand for; "" where none is given.
using DriveRoots = std::array<std::string, 26>;

// The drives of a list such as "C=/home/sysop/dos;D=/mnt/cdrom": entries split by ";", each a
// letter, "=" and a directory. Entries that are none of that are left out and, when bad is
// given, put there as written.
DriveRoots ParseDriveList(std::string_view list, std::vector<std::string>* bad = nullptr);

// Makes roots the directories that every DOS path with a drive letter is looked up under from
// now on; a letter without a directory keeps the path as if it had no drive letter.
void SetDriveRoots(DriveRoots roots);

// The directory that drive (a letter, either case) stands for, or "" when none does.
const std::string& DriveRoot(char drive);

}  // namespace kavlor
