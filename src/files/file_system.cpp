/*
 * Keeps the file system in force, which scoped overrides replace and restore, and turns partial
 * writes into whole ones.
 */
#include "files/file_system.h"

namespace kavlor {

namespace {
FileSystem* current = nullptr;
}  // namespace

FileSystem& CurrentFileSystem() { return current != nullptr ? *current : HostFileSystem(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& file_system) : previous_(current) {
  current = &file_system;
}

// Nested overrides must end in reverse order, or one already destroyed could become current again.
ScopedFileSystem::~ScopedFileSystem() { current = previous_; }

FsError WriteAll(FileSystem& fs, FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t wrote = 0;
    if (FsError error = fs.Write(file, bytes.data(), bytes.size(), wrote);
        error != FsError::kNone) {
      return error;
    }
    // A write that takes nothing would be tried for ever.
    if (wrote == 0) return FsError::kNoSpace;
    // If 4 of 10 bytes were taken, the next round offers the other 6.
    bytes.remove_prefix(wrote);
  }
  return FsError::kNone;
}

}  // namespace kavlor
