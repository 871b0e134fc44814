#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"

namespace kavlor {

// Creates a new file in target's directory under a hidden name that no one can guess
// (".NAME.kavlor-PID-RANDOM"), opened with flags and kOpenCreate | kOpenExclusive |
// kOpenNoFollow; gives its handle and host path.
FsError CreateBeside(const std::string& target, unsigned flags, std::uint32_t permissions,
                     FileHandle& file, std::string& path);

// Removes the files that CreateBeside made for target and a killed run left behind: names of
// exactly the form it gives, of regular files that belong to this process's user.
void RemoveLeftovers(const std::string& target);

// The step of PutInPlace that failed.
enum class PlaceStep { kSync, kClose, kRename, kSyncDirectory };

// What stopped PutInPlace; error is kNone when nothing did.
struct PlaceFault {
  FsError error = FsError::kNone;
  PlaceStep step = PlaceStep::kSync;
};

// Puts the file at `from`, open as file, in the place of target in one step: has its bytes
// reach the disk, closes it unless keep_open (file is then gone, even on a failure), renames
// it over target and has the directory's entries reach the disk. Up to the rename target is
// untouched; from the step kSyncDirectory on, target is the new file.
PlaceFault PutInPlace(FileHandle& file, const std::string& from, const std::string& target,
                      bool keep_open);

}  // namespace kavlor
