/*
 * Turns DOS-style file names into names for the host. PathFault judges the raw string,
 * SplitDosPath breaks it into parts, and JoinHostPath puts those together with "/".
 * PickDirectoryEntry then settles letter case against a directory's listing. Splitting checks
 * nothing itself, so a name has to go through PathFault separately.
 */
#include "files/dos_path.h"

#include <algorithm>

#include "text/failure.h"

namespace kavlor {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsLetter(path[0]);
}
// Folds only a to z, whatever the locale; code page bytes above 0x7F stay as they are.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsForbidden(char c) {
  // Where char is signed, a byte such as 0x82 is negative and would pass for a control character
  // without the cast.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  switch (c) {
    case '"':
    case '|':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view PathFault(std::string_view path, PathUse use) {
  if (path.empty()) return msg::kBadFileNameOrNumber;
  // Deleting checks no wildcards: a name with one was never opened, so it names no file here.
  bool wildcards_forbidden = use != PathUse::kDelete;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsForbidden(c)) return msg::kBadFileName;
    // In "C:\A:B" the colon at index 1 belongs to the drive, while the one at index 4 is a fault.
    if (c == ':' && !(i == 1 && HasDrivePrefix(path))) return msg::kBadFileName;
    if (wildcards_forbidden && (c == '*' || c == '?')) return msg::kBadFileName;
  }
  return {};
}

DosPath SplitDosPath(std::string_view path) {
  DosPath result;
  if (HasDrivePrefix(path)) {
    result.drive = path[0];
    path.remove_prefix(2);
  }
  result.absolute = !path.empty() && IsSeparator(path.front());
  result.trailing_separator = !path.empty() && IsSeparator(path.back());
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Doubled separators give an empty stretch, which is skipped: "a//b" has the parts "a" and
    // "b".
    if (end > begin) result.parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  // In "\" one character is both first and last; left set, the flag would make JoinHostPath return
  // "//".
  if (result.parts.empty()) result.trailing_separator = false;
  return result;
}

std::string JoinHostPath(const DosPath& path) {
  std::string host = path.absolute ? "/" : "";
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) host += '/';
    host += path.parts[i];
  }
  if (host.empty()) return ".";
  if (path.trailing_separator) host += '/';
  return host;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

std::string PickDirectoryEntry(std::string_view name, const std::vector<std::string>& entries) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    // An exact match wins at once, even after case-blind matches were seen.
    if (entry == name) return entry;
    // std::string compares as unsigned bytes, which is the byte order wanted here.
    if (SameNameIgnoringCase(entry, name) && (best == nullptr || entry < *best)) best = &entry;
  }
  return best == nullptr ? std::string() : *best;
}

}  // namespace kavlor
