#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace kavlor::testing {

// A file system in memory that knows what has reached its disk: a file's bytes reach it with
// the file's Sync, a directory's entries (creations, renames, removals) with that directory's
// SyncDirectory. It can lose power, which drops everything that had not reached the disk.
// Paths are absolute host paths ("/BBS/LOG.TXT"); there are no symbolic links.
class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem();

  // Makes a directory, already on the disk; files in it have the given device number.
  void AddDirectory(const std::string& path, std::uint64_t device = 1);
  // Makes or replaces a file holding bytes, already on the disk.
  void AddFile(const std::string& path, std::string_view bytes, std::uint32_t permissions = 0644);
  // Appends bytes to a file as another program does; they reach the disk at once.
  void AppendToFile(const std::string& path, std::string_view bytes);
  // The bytes of the file at path as a reader sees them now, nothing when there is none.
  std::optional<std::string> Content(const std::string& path) const;
  // The names in a directory, sorted.
  std::vector<std::string> Names(const std::string& directory) const;

  // Has another program hold the file that a rename replaces at path open for writing from
  // then on, as a node that opened the log just before the rename does.
  void HoldOpenOnRename(const std::string& path) { held_on_rename_ = path; }

  // Has a node that opened the file now at path write bytes into it: at once, or, while a lease
  // of Kavlor holds the file up, once the lease ends (breaking it meanwhile).
  void NodeWrites(const std::string& path, std::string_view bytes);
  // What NodeWrites had the nodes write so far, in the order it reached the files.
  const std::vector<std::string>& landed() const { return landed_; }
  // Ends the process that uses the file system, as a kill does: its open files and leases are
  // gone, the nodes they held up write what they waited to write, nothing is lost.
  void EndProcess();

  // What decides whether an operation fails: given its name ("open", "read", "write",
  // "chmod", "list", "rename", "link", "lease", "lock", "syncdir") and its path (a handle's: the
  // path it was opened as; a rename's: the new name), it gives the error, or kNone to let it run.
  using FaultRule = std::function<FsError(std::string_view operation, const std::string& path)>;
  // Has every later operation asked of rule first.
  void InjectFaults(FaultRule rule) { fault_rule_ = std::move(rule); }

  // How many operations were asked of the file system so far.
  std::uint64_t operations() const { return operations_; }
  // Lets the next `count` operations run; every later one fails with kIo and changes nothing.
  void CutPowerAfter(std::uint64_t count) { power_until_ = operations_ + count; }
  // Loses power: unsynced bytes and directory entries are dropped, open files are gone, and
  // the power is back on.
  void LosePower();
  // Every sync so far, in order: "file PATH" (the path the file was opened as) or "dir PATH".
  const std::vector<std::string>& syncs() const { return syncs_; }

  FsError Open(const std::string& path, unsigned flags, std::uint32_t permissions,
               FileHandle& file) override;
  FsError Close(FileHandle file) override;
  FsError Read(FileHandle file, char* buffer, std::size_t n, std::size_t& got) override;
  FsError ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t n,
                 std::size_t& got) override;
  FsError Write(FileHandle file, const char* data, std::size_t n, std::size_t& wrote) override;
  FsError Truncate(FileHandle file, std::uint64_t size) override;
  FsError Sync(FileHandle file) override;
  void StartWriteback(FileHandle file, std::uint64_t size) override;
  FsError Stat(FileHandle file, FileInfo& info) override;
  FsError SetOwner(FileHandle file, std::uint32_t owner, std::uint32_t group) override;
  FsError SetPermissions(FileHandle file, std::uint32_t permissions) override;
  FsError HeldForWriting(FileHandle file, bool& held) override;
  FsError TakeLease(FileHandle file, bool write, bool& taken) override;
  FsError LeaseBroken(FileHandle file, bool& broken) override;
  FsError EndLease(FileHandle file) override;
  std::vector<std::string> Writers(FileHandle file) override;
  FsError TryLock(FileHandle file, bool& taken) override;
  // No other process uses the fake, so it names no holder.
  FsError LockHolder(FileHandle, std::uint64_t& process, std::string& program) override {
    process = 0;
    program.clear();
    return FsError::kUnsupported;
  }
  FsError Stat(const std::string& path, bool follow_links, FileInfo& info) override;
  FsError ReadLink(const std::string& path, std::string& target) override;
  FsError CheckWritable(const std::string& path) override;
  FsError List(const std::string& directory, std::vector<std::string>& names) override;
  FsError Rename(const std::string& from, const std::string& to, bool replace) override;
  FsError Link(const std::string& from, const std::string& to) override;
  FsError Remove(const std::string& path) override;
  FsError SyncDirectory(const std::string& directory) override;
  std::uint32_t ProcessUser() override { return 0; }

 private:
  // A file and what of it has reached the disk.
  struct Node {
    std::uint64_t id = 0;
    std::uint64_t device = 1;
    std::string bytes;
    std::string synced;  // the bytes as they stand on the disk
    std::uint32_t permissions = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool held_for_writing = false;  // by another program
    std::intptr_t lease = -1;       // the handle that holds a lease on the file
    bool lease_broken = false;
    std::vector<std::string> waiting;  // what nodes held up by the lease are to write
  };
  // Ends the lease on node: the nodes it held up write their bytes.
  static void FreeNode(Node& node, std::vector<std::string>& landed);
  using Entries = std::map<std::string, std::shared_ptr<Node>>;
  // A directory's entries and those that have reached the disk.
  struct Directory {
    std::uint64_t device = 1;
    Entries entries;
    Entries synced;  // the entries as they stand on the disk
  };
  // A file open through a handle.
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::string path;
    unsigned flags = 0;
    std::uint64_t position = 0;
  };

  // Counts an operation; false once the power is cut.
  bool Powered();
  // The error the fault rule gives for an operation, kNone without one.
  FsError Fault(std::string_view operation, const std::string& path) const {
    return fault_rule_ ? fault_rule_(operation, path) : FsError::kNone;
  }
  // The directory that holds path and the name in it; nullptr with the error when none.
  Directory* DirectoryOf(const std::string& path, std::string& name, FsError& error);
  // The two ends of a rename or a link: the entry that from names and the directory that is
  // to hold to, on one device.
  struct Ends {
    Directory* from_directory = nullptr;
    Entries::iterator entry;
    Directory* to_directory = nullptr;
    std::string to_name;
  };
  // Finds both ends of an operation from one path to another, after its power and fault tests.
  FsError EndsOf(std::string_view operation, const std::string& from, const std::string& to,
                 Ends& ends);
  // The open file of a handle, nullptr when there is none.
  OpenFile* Find(FileHandle file);
  // Reads from an open file at offset.
  FsError Transfer(OpenFile& open, std::uint64_t offset, char* buffer, std::size_t n,
                   std::size_t& got);
  // What a stat finds for node.
  FileInfo InfoOf(const Node& node) const;

  std::map<std::string, Directory> directories_;
  std::map<std::intptr_t, OpenFile> open_;
  std::intptr_t next_handle_ = 3;
  std::uint64_t next_id_ = 1;
  std::uint64_t operations_ = 0;
  std::uint64_t power_until_ = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::string> syncs_;
  std::string held_on_rename_;
  std::vector<std::string> landed_;
  FaultRule fault_rule_;
};

}  // namespace kavlor::testing
