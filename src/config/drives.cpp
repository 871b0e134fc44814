#include "config/drives.h"

#include <array>
#include <optional>

#include "files/files.h"
#include "files/host_files.h"

namespace kavlor {

namespace {

// The form of a [Drives] line, as a finding about another line names it.
constexpr std::string_view kForm = "a drive letter, \"=\" and a directory (C=/home/sysop/dos)";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// One [Drives] line read: the letter and its directory, or what is wrong with the line.
struct DriveLine {
  char letter = 0;  // "A" to "Z", or 0 when the line is not read
  std::string directory;
  Text fault;  // why the line is not read, after its text and section
};

// The directory of a value, "~/" at its start standing for home.
std::optional<std::string> Expanded(std::string_view value, std::string_view home) {
  if (value != "~" && !value.starts_with("~/")) return std::string(value);
  if (home.empty()) return std::nullopt;
  return std::string(home) + std::string(value.substr(1));
}

// The "C=..." line that the emulator's "mount C /home/sysop/dos" stands for, or "".
Text MountLineAsDrive(std::string_view line) {
  if (line.size() < 6 || UpperCase(line.substr(0, 6)) != "MOUNT ") return {};
  std::string_view rest = SkipBlanks(line.substr(6));
  if (rest.size() < 3 || !IsLetter(rest[0]) || rest[1] != ' ') return {};
  std::string_view directory = SkipBlanks(rest.substr(2));
  directory = directory.substr(0, directory.find(' '));
  if (directory.empty()) return {};
  return Text(1, Upper(rest[0])) + "=" + Text(directory);
}

DriveLine ReadDriveLine(std::string_view line, std::string_view home) {
  DriveLine read;
  if (Text mount = MountLineAsDrive(line); !mount.empty()) {
    read.fault = "is the emulator's mount line; write it as " + mount + ".";
    return read;
  }
  std::size_t equals = line.find('=');
  std::string_view key = equals == std::string_view::npos ? line : line.substr(0, equals);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  if (!key.empty() && key.back() == ':') key.remove_suffix(1);
  if (equals == std::string_view::npos || key.size() != 1 || !IsLetter(key[0])) {
    read.fault = "is not read: a line of [Drives] is " + Text(kForm) + ".";
    return read;
  }
  std::string_view value = SkipBlanks(line.substr(equals + 1));
  // A ";" cannot be part of a drive's directory, which KAVLOR_DRIVES separates by it.
  if (value.find(';') != std::string_view::npos) {
    read.fault =
        "is not read: a comment cannot follow the directory; put it on a line of its "
        "own that starts with \";\".";
    return read;
  }
  std::optional<std::string> directory = Expanded(value, home);
  if (!directory) {
    read.fault = "is not read: \"~\" stands for the home directory, and HOME is not set.";
    return read;
  }
  read.letter = Upper(key[0]);
  read.directory = std::move(*directory);
  return read;
}

}  // namespace

DriveRoots ReadDrives(const IniStore& ini, std::string_view environment_list, std::string_view home,
                      Findings* findings) {
  std::vector<std::string> bad;
  DriveRoots roots = ParseDriveList(environment_list, &bad);
  auto add = [&](Text text) {
    if (findings != nullptr) findings->push_back({std::move(text)});
  };
  for (const std::string& entry : bad) {
    add("KAVLOR_DRIVES entry " + ShownValue(entry) +
        " is no drive letter, \"=\" and a directory (C=/home/sysop/dos); it is not used.");
  }
  // An INI entry, an empty one too, wins over the environment's; the first line of a letter
  // wins over later ones, as the first line of a key does in the other sections.
  std::array<bool, 26> named{};
  const Text section = " in [" + Text(kDrivesSection) + "] ";
  for (const Text& line : IniSectionLines(ini, kDrivesSection)) {
    DriveLine read = ReadDriveLine(line, home);
    if (read.letter == 0) {
      add(ShownValue(line) + section + read.fault);
      continue;
    }
    std::size_t index = static_cast<std::size_t>(read.letter - 'A');
    if (named[index]) {
      add(ShownValue(line) + section + "is not read: drive " + Text(1, read.letter) +
          ": stands in an earlier line.");
      continue;
    }
    named[index] = true;
    roots[index] = std::move(read.directory);
  }
  if (findings != nullptr) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (roots[i].empty() || IsDirectory(roots[i])) continue;
      Text letter(1, static_cast<char>('A' + i));
      add("drive " + letter + ": stands for " + ShownValue(roots[i]) +
          ", which is no directory; paths on " + letter + ": are not found.");
    }
  }
  return roots;
}

}  // namespace kavlor
