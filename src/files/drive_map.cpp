#include "files/drive_map.h"

namespace kavlor {

namespace {

// The drives in force; the run sets them once, before it looks up any setting's path.
DriveRoots& Roots() {
  static DriveRoots roots;
  return roots;
}

// The index of a drive letter, or -1 for anything else.
int DriveIndex(char drive) {
  if (drive >= 'a' && drive <= 'z') return drive - 'a';
  if (drive >= 'A' && drive <= 'Z') return drive - 'A';
  return -1;
}

}  // namespace

DriveRoots ParseDriveList(std::string_view list, std::vector<std::string>* bad) {
  DriveRoots roots;
  while (!list.empty()) {
    std::size_t end = list.find(';');
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    int index = entry.size() > 2 && entry[1] == '=' ? DriveIndex(entry[0]) : -1;
    if (index < 0) {
      if (bad != nullptr) bad->emplace_back(entry);
      continue;
    }
    roots[static_cast<std::size_t>(index)] = std::string(entry.substr(2));
  }
  return roots;
}

void SetDriveRoots(DriveRoots roots) { Roots() = std::move(roots); }

const std::string& DriveRoot(char drive) {
  static const std::string kNone;
  int index = DriveIndex(drive);
  return index < 0 ? kNone : Roots()[static_cast<std::size_t>(index)];
}

}  // namespace kavlor
