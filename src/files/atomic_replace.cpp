#include "files/atomic_replace.h"

#include <cstdio>
#include <random>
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
    if (name.starts_with(prefix)) fs.Remove(DirectoryPart(target) + name);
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
