#include "config/drives.h"

#include "files/files.h"
#include "files/host_files.h"

namespace kavlor {

std::vector<Text> DriveKeys() {
  std::vector<Text> keys;
  // With its "=", a key of one letter matches only its own line, not every line that begins
  // with that letter.
  for (char letter = 'A'; letter <= 'Z'; ++letter) keys.push_back(Text(1, letter) + "=");
  return keys;
}

DriveRoots ReadDrives(const IniStore& ini, std::string_view environment_list, Findings* findings) {
  std::vector<std::string> bad;
  DriveRoots roots = ParseDriveList(environment_list, &bad);
  if (findings != nullptr) {
    for (const std::string& entry : bad) {
      findings->push_back({"KAVLOR_DRIVES entry " + ShownValue(entry) +
                           " is no drive letter, \"=\" and a "
                           "directory (C=/home/sysop/dos); it is not used."});
    }
  }
  std::vector<Text> keys = DriveKeys();
  // An INI entry, an empty one too, wins over the environment's.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    roots[i] = IniValue(ini, kDrivesSection, keys[i], roots[i]);
  }
  if (findings != nullptr) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (roots[i].empty() || IsDirectory(roots[i])) continue;
      Text letter(1, static_cast<char>('A' + i));
      findings->push_back({"drive " + letter + ": stands for " + ShownValue(roots[i]) +
                           ", which is no directory; paths on " + letter + ": are not found."});
    }
  }
  return roots;
}

}  // namespace kavlor
