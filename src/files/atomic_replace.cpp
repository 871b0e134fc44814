#include "files/atomic_replace.h"

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "files/host_files.h"

namespace kavlor {

namespace {

constexpr unsigned kAttempts = 100;

// The start that every hidden name made for target has.
std::string BesidePrefix(const std::string& target) {
  // Long names are cut so that the hidden name stays within the file system's limit.
  return "." + NameOf(target).substr(0, 200) + ".kavlor-";
}

// What comes before a name in target's directory: "" for the current one.
std::string DirectoryPart(const std::string& target) {
  std::string parent = ParentOf(target);
  return parent == "." ? "" : parent == "/" ? "/" : parent + "/";
}

// A hidden name beside target that no one else can guess.
std::string BesideName(const std::string& target) {
  // Another user of a shared directory must not be able to plant a file under the next name.
  static std::random_device random;
  std::uniform_int_distribution<unsigned long long> draw;
  char unique[64];
  std::snprintf(unique, sizeof unique, "%lx-%016llx", ProcessNumber(), draw(random));
  return DirectoryPart(target) + BesidePrefix(target) + unique;
}

// True when text is fewest to most lowercase hexadecimal digits.
bool IsHex(std::string_view text, std::size_t fewest, std::size_t most) {
  if (text.size() < fewest || text.size() > most) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True when rest, what follows the prefix of the hidden names beside a target, is what a run
// makes: "PID-RANDOM" (CreateBeside), or "old-PID-COUNT" (a second name of an old file while
// Windows replaces it).
bool IsBesideName(std::string_view rest) {
  if (rest.starts_with("old-")) {
    rest.remove_prefix(4);
    std::size_t dash = rest.find('-');
    return dash != std::string_view::npos && IsHex(rest.substr(0, dash), 1, 8) &&
           IsHex(rest.substr(dash + 1), 1, 8);
  }
  std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && IsHex(rest.substr(0, dash), 1, 16) &&
         IsHex(rest.substr(dash + 1), 16, 16);
}

}  // namespace

FsError CreateBeside(const std::string& target, unsigned flags, std::uint32_t permissions,
                     FileHandle& file, std::string& path) {
  FileSystem& fs = CurrentFileSystem();
  FsError error = FsError::kExists;
  for (unsigned attempt = 0; error == FsError::kExists && attempt < kAttempts; ++attempt) {
    path = BesideName(target);
    error = fs.Open(path, flags | kOpenCreate | kOpenExclusive | kOpenNoFollow, permissions, file);
  }
  if (error != FsError::kNone) path.clear();
  return error;
}

void RemoveLeftovers(const std::string& target) {
  FileSystem& fs = CurrentFileSystem();
  std::vector<std::string> names;
  fs.List(ParentOf(target), names);
  std::string prefix = BesidePrefix(target);
  for (const std::string& name : names) {
    if (!name.starts_with(prefix) || !IsBesideName(std::string_view(name).substr(prefix.size()))) {
      continue;
    }
    // Only a file that a run of this user made: never a link, a directory or another user's file.
    std::string path = DirectoryPart(target) + name;
    FileInfo info;
    if (fs.Stat(path, false, info) != FsError::kNone || info.kind != FileInfo::Kind::kRegular ||
        info.owner != fs.ProcessUser()) {
      continue;
    }
    fs.Remove(path);
  }
}

PlaceFault PutInPlace(FileHandle& file, const std::string& from, const std::string& target,
                      bool keep_open) {
  FileSystem& fs = CurrentFileSystem();
  if (FsError error = fs.Sync(file); error != FsError::kNone) return {error, PlaceStep::kSync};
  if (!keep_open) {
    FsError error = fs.Close(file);
    file = FileHandle{};
    if (error != FsError::kNone) return {error, PlaceStep::kClose};
  }
  if (FsError error = fs.Rename(from, target, true); error != FsError::kNone) {
    return {error, PlaceStep::kRename};
  }
  // Only a failing disk counts; a file system that cannot sync a directory has done the rename.
  if (fs.SyncDirectory(ParentOf(target)) == FsError::kIo) {
    return {FsError::kIo, PlaceStep::kSyncDirectory};
  }
  return {};
}

}  // namespace kavlor
