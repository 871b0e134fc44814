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

// The length of the name that starts at from: up to the next separator or the end.
std::size_t NameEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !IsSeparator(path[from])) ++from;
  return from;
}

// The end of "\\SERVER\SHARE" from at on, or 0 when no server and share name follow.
std::size_t ServerShareEnd(std::string_view path, std::size_t at) {
  std::size_t server = NameEnd(path, at);
  if (server == at || server >= path.size()) return 0;
  std::size_t share = NameEnd(path, server + 1);
  return share == server + 1 ? 0 : share;
}

bool IsVerbatim(std::string_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == '?' &&
         IsSeparator(path[3]);
}

// The length of a network or verbatim root at the start of path, or 0 when there is none.
std::size_t RootLength(std::string_view path) {
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  if (!IsVerbatim(path)) return ServerShareEnd(path, 2);
  std::string_view rest = path.substr(4);
  if (HasDrivePrefix(rest)) return 6;
  if (rest.size() > 4 && FoldCase(rest[0]) == 'U' && FoldCase(rest[1]) == 'N' &&
      FoldCase(rest[2]) == 'C' && IsSeparator(rest[3])) {
    return ServerShareEnd(path, 8);
  }
  std::size_t end = NameEnd(path, 4);
  return end == 4 ? 0 : end;
}

}  // namespace

std::string_view PathFault(std::string_view path, PathUse use) {
  if (path.empty()) return msg::kBadFileNameOrNumber;
  // Deleting checks no wildcards: a name with one was never opened, so it names no file here.
  bool wildcards_forbidden = use != PathUse::kDelete;
  // The "?" and the ":" of a verbatim root are the system's own marks, not part of a name.
  std::size_t start = IsVerbatim(path) ? RootLength(path) : 0;
  for (std::size_t i = start; i < path.size(); ++i) {
    char c = path[i];
    if (IsForbidden(c)) return msg::kBadFileName;
    if (c == ':' && !(i == 1 && HasDrivePrefix(path))) return msg::kBadFileName;
    if (wildcards_forbidden && (c == '*' || c == '?')) return msg::kBadFileName;
  }
  return {};
}

DosPath SplitDosPath(std::string_view path) {
  DosPath result;
  if (std::size_t root = RootLength(path)) {
    result.root = std::string(path.substr(0, root));
    std::replace(result.root.begin(), result.root.end(), '\\', '/');
    path.remove_prefix(root);
  } else if (HasDrivePrefix(path)) {
    result.drive = path[0];
    path.remove_prefix(2);
  }
  result.absolute = !result.root.empty() || (!path.empty() && IsSeparator(path.front()));
  result.trailing_separator = !path.empty() && IsSeparator(path.back());
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > begin) result.parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  if (result.parts.empty()) result.trailing_separator = false;
  return result;
}

std::string JoinHostPath(const DosPath& path) {
  std::string host = !path.root.empty() ? path.root + "/" : path.absolute ? "/" : "";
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
